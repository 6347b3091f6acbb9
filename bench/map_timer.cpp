// Times a program's start-up to its first window on the screen, from the X server's own events:
//
//   map_timer PROGRAM [ARGUMENT...]
//
// Listens on the root window for the mapping of top-level windows, then starts the program and
// waits (at most 30 s) for the first top-level window that is mapped and is not a popup that
// bypasses the window manager. Prints the milliseconds from just before the program was started
// to the X server's notice of that mapping, then ends the program (SIGTERM, SIGKILL after 5 s)
// and waits for it. Meant for a server without a window manager, where a top-level window maps
// straight onto the root. Exit status 0 with a figure, 1 when no window came, 2 on bad use.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

double Now() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void EndChild(pid_t child) {
    kill(child, SIGTERM);
    for (int waited = 0; waited < 500; ++waited) {
        if (waitpid(child, nullptr, WNOHANG) == child) {
            return;
        }
        usleep(10000);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: map_timer PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "map_timer: no X server\n");
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t selected =
        xcb_change_window_attributes_checked(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    if (std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, selected), &std::free);
        error) {
        std::fprintf(stderr, "map_timer: cannot watch the root window\n");
        return 2;
    }

    const double start = Now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("map_timer: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[1], argv + 1);
        std::perror("map_timer: exec");
        _exit(127);
    }

    const int fd = xcb_get_file_descriptor(connection);
    double mapped = -1;
    while (mapped < 0 && Now() - start < 30000) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const bool isMap = (event->response_type & 0x7f) == XCB_MAP_NOTIFY;
            if (isMap && mapped < 0) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (map->override_redirect == 0) {
                    mapped = Now();
                }
            }
            std::free(event);
        }
        if (mapped >= 0 || xcb_connection_has_error(connection) != 0) {
            break;
        }
        if (waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "map_timer: %s ended without a window\n", argv[1]);
            return 1;
        }
        pollfd wait{fd, POLLIN, 0};
        poll(&wait, 1, 100);
    }
    EndChild(child);
    xcb_disconnect(connection);
    if (mapped < 0) {
        std::fprintf(stderr, "map_timer: no window from %s\n", argv[1]);
        return 1;
    }
    std::printf("%.1f\n", mapped - start);
    return 0;
}
