// Test and benchmark helper: sends UDP datagrams to one address at a steady rate.
//
//   udp_flood ADDRESS PORT RATE [SECONDS [SIZE]]
//
// RATE is datagrams per second (0: as fast as the socket takes them), SECONDS the length of the
// run (0 or absent: until SIGTERM or SIGINT), SIZE the payload in bytes (default 64, at most
// 65507). The datagrams go out in small batches on a fixed schedule, so a slow moment is made up
// for, never turned into a burst larger than one batch. At the end the helper prints
// "sent N" on standard output and exits with 0; bad arguments or a socket that cannot be made
// give a message on standard error and exit status 2.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

volatile std::sig_atomic_t stopRequested = 0;

void RequestStop(int) {
    stopRequested = 1;
}

bool ParseLong(const char* text, long low, long high, long& value) {
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

long long NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

void SleepUntil(long long ns) {
    timespec until{};
    until.tv_sec = static_cast<time_t>(ns / 1000000000LL);
    until.tv_nsec = static_cast<long>(ns % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
        if (stopRequested)
            return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    long port = 0, rate = 0, seconds = 0, size = 64;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    if (argc < 4 || argc > 6 || inet_pton(AF_INET, argv[1], &to.sin_addr) != 1 ||
        !ParseLong(argv[2], 1, 65535, port) || !ParseLong(argv[3], 0, 100000000, rate) ||
        (argc > 4 && !ParseLong(argv[4], 0, 86400, seconds)) ||
        (argc > 5 && !ParseLong(argv[5], 0, 65507, size))) {
        std::fprintf(stderr, "usage: %s ADDRESS PORT RATE [SECONDS [SIZE]]\n", argv[0]);
        return 2;
    }
    to.sin_port = htons(static_cast<uint16_t>(port));

    struct sigaction action {};
    action.sa_handler = RequestStop;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);

    const int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        std::perror("socket");
        return 2;
    }
    const std::vector<char> payload(static_cast<size_t>(size), 'x');

    // One batch a millisecond at high rates; at low rates one datagram per period.
    const long batch = rate == 0 ? 64 : std::max(1L, rate / 1000);
    const long long period = rate == 0 ? 0 : 1000000000LL * batch / rate;
    const long long start = NowNs();
    const long long end = seconds > 0 ? start + seconds * 1000000000LL : 0;
    long long due = start;
    long long sent = 0;
    while (!stopRequested && (end == 0 || NowNs() < end)) {
        for (long i = 0; i < batch; ++i) {
            if (sendto(sock, payload.data(), payload.size(), 0, reinterpret_cast<sockaddr*>(&to),
                       sizeof to) >= 0)
                ++sent;
        }
        if (period > 0) {
            due += period;
            if (end != 0 && due > end)
                due = end;
            SleepUntil(due);
        }
    }
    close(sock);
    std::printf("sent %lld\n", sent);
    return 0;
}
