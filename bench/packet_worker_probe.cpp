// The packet worker as bench/packet_worker.sh measures it: one run of the packet observer, as
// the acceleration switch starts it, on the interface of ADDRESS, with one worker draining it.
//
//   packet_worker_probe ADDRESS [SINK-PORT]
//
// With SINK-PORT, a UDP port on ADDRESS is held open and never read, so that a stream sent to
// it draws no ICMP answers (which would be traffic of their own). Once the worker reads, the
// probe prints "ready PID WORKER-TID" on standard output. Then it answers lines on standard
// input: "counters" prints "counters DELIVERED DROPPED" (packets the worker took, packets the
// system dropped for want of room, since the start); "stop", or the end of input, stops the
// run as the switch does, waits for the worker and prints "stopped WORKER-EXIT-CODES", then the
// probe exits. Exit status 2 when the run cannot be started (no right to raw sockets, no such
// address).
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "accel/packetobserver.h"
#include "platform/winsock/winsock.h"

namespace {

// The threads of this process other than the calling one.
std::vector<long> OtherThreads() {
    std::vector<long> threads;
    DIR* tasks = ::opendir("/proc/self/task");
    if (tasks == nullptr) {
        return threads;
    }
    const long self = static_cast<long>(::gettid());
    while (const dirent* entry = ::readdir(tasks)) {
        const long tid = std::atol(entry->d_name);
        if (tid > 0 && tid != self) {
            threads.push_back(tid);
        }
    }
    ::closedir(tasks);
    return threads;
}

// A UDP port that takes datagrams and never reads them; the system drops what does not fit.
int HoldPort(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &local.sin_addr);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        std::perror("sink port");
        std::exit(2);
    }
    return fd;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s ADDRESS [SINK-PORT]\n", argv[0]);
        return 2;
    }
    const std::string address = argv[1];
    const int sink = argc == 3 ? HoldPort(argv[1], std::atoi(argv[2])) : -1;

    win::WSADATA data;
    if (win::WSAStartup(win::MAKEWORD(1, 1), &data) != 0) {
        return 2;
    }
    std::atomic<bool> accelerating{true};
    CPacketObserver observer(accelerating, [address] { return std::vector<std::string>{address}; });
    observer.StartObserver();
    win::ReceiveCounters counters;
    if (!win::GetReceiveCounters(observer.m_socket, counters)) {
        std::fprintf(stderr, "no raw socket (error %d)\n", win::WSAGetLastError());
        return 2;
    }
    observer.BeginObserverThread();
    std::vector<long> workers;
    for (int i = 0; i < 500 && workers.size() != 1; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        workers = OtherThreads();
    }
    if (workers.size() != 1 || observer.Workers().running != 1) {
        std::fprintf(stderr, "the worker did not start\n");
        return 2;
    }
    std::cout << "ready " << ::getpid() << ' ' << workers.front() << std::endl;

    std::string line;
    while (std::getline(std::cin, line) && line != "stop") {
        if (line == "counters") {
            win::GetReceiveCounters(observer.m_socket, counters);
            std::cout << "counters " << counters.delivered << ' ' << counters.dropped << std::endl;
        }
    }
    accelerating = false;
    observer.StopObserver();
    observer.Shutdown();
    const CPacketObserver::WorkerCounts ended = observer.Workers();
    std::cout << "stopped flag-cleared " << ended.flagCleared << " read-failed " << ended.readFailed
              << std::endl;
    if (sink >= 0) {
        ::close(sink);
    }
    win::WSACleanup();
    return 0;
}
