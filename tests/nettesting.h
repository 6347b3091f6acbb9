// Network namespaces for tests, and the child processes that work in them. A test that opens a
// packet socket or reads the interface table does so in a forked child that has joined a
// namespace made for the test, so it sees only the test's own interfaces and traffic; the
// child's gtest failures are handed back to the parent test.
//
// The namespaces are called fwtest-<pid>-<n> and hold 10.200.x.y/30 addresses only; IPv6 is off
// in them and neighbours are static, so no traffic arises but the test's own. They are deleted
// when the test ends, and namespaces left behind by a test process that died are deleted when
// the next one starts.
//
// The parts:
//   Run, Ip, IpProgram        run a program (ip) and read its output
//   Namespace                 one namespace; Namespace::RunIn runs a child in any namespace
//   NETTEST_REQUIRE_NAMESPACES  skip where namespaces cannot be made (fail under CI)
//   VethEnd, AddVethPair,     a veth pair between two namespaces, addressed, up, neighbours fixed
//   WaitUntilUp
//   VethPair, VethPairTest    two namespaces joined by a veth pair, and a fixture that makes one
//   UdpSink, UdpSender,       UDP traffic in the current namespace or another one
//   UdpSocket
//   OpenDescriptors, OpenPacketSockets, WaitFor, WaitUntilPolling, DropRawSocketRight
//
// A test over a veth pair, in a child in namespace a:
//   class Links : public nettest::VethPairTest {};
//   TEST_F(Links, Example) {
//       RunInA([&] {
//           nettest::UdpSocket peer("10.200.0.2", 7000, b());  // made in namespace b
//           ASSERT_TRUE(nettest::Ip({"link", "set", "fwa", "mtu", "1400"}));  // ip runs in a
//           EXPECT_EQ(...);
//       });
//   }
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace nettest {

// Runs a program with its arguments (the first found on PATH unless it holds a slash) and waits
// for it; its standard output, if asked for, in *output. Its exit status, or -1 if it could not
// run or did not exit.
inline int Run(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    int out[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr) {
        if (::pipe2(out, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    }
    pid_t pid;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output != nullptr) {
        ::close(out[1]);
        output->clear();
        char buffer[4096];
        while (spawned == 0) {
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n > 0) {
                output->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(out[0]);
    }
    if (spawned != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Where the ip program (iproute2) is, or nothing: root's folders first, which a user's PATH may
// leave out, then PATH.
inline const std::string& IpProgram() {
    static const std::string path = [] {
        for (const char* known : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
            if (::access(known, X_OK) == 0) {
                return std::string(known);
            }
        }
        const char* folders = std::getenv("PATH");
        std::istringstream list(folders != nullptr ? folders : "");
        for (std::string folder; std::getline(list, folder, ':');) {
            const std::string candidate = (folder.empty() ? "." : folder) + "/ip";
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
        }
        return std::string();
    }();
    return path;
}

// Runs ip with these arguments, in the calling thread's namespace unless they name one with -n;
// its standard output, if asked for, in *output. Succeeds when ip exits with 0; the failure tells
// the command. Use as ASSERT_TRUE(Ip({...})) or EXPECT_TRUE(Ip({...})).
[[nodiscard]] inline testing::AssertionResult Ip(const std::vector<std::string>& args,
                                                 std::string* output = nullptr) {
    std::string line = "ip";
    for (const std::string& arg : args) {
        line += " " + arg;
    }
    if (IpProgram().empty()) {
        return testing::AssertionFailure() << line << ": the ip program is not installed";
    }
    std::vector<std::string> command{IpProgram()};
    command.insert(command.end(), args.begin(), args.end());
    const int status = Run(command, output);
    if (status != 0) {
        return testing::AssertionFailure() << line << " ended with status " << status;
    }
    return testing::AssertionSuccess();
}

// Why this process cannot make network namespaces, or nothing when it can.
inline std::string NamespacesUnavailable() {
    if (::geteuid() != 0) {
        return "making network namespaces needs root";
    }
    if (IpProgram().empty()) {
        return "the ip program (iproute2) is not installed";
    }
    return {};
}

// At the start of a test or of a fixture's SetUp: skips the test where network namespaces cannot
// be made, but fails it under CI (the CI variable set), which runs as root with iproute2.
#define NETTEST_REQUIRE_NAMESPACES()                                                 \
    do {                                                                             \
        const std::string nettestMissing = ::nettest::NamespacesUnavailable();       \
        if (!nettestMissing.empty()) {                                               \
            if (std::getenv("CI") != nullptr) {                                      \
                GTEST_FAIL() << nettestMissing << "; CI runs as root with iproute2"; \
            }                                                                        \
            GTEST_SKIP() << nettestMissing;                                          \
        }                                                                            \
    } while (false)

// Joins the calling thread to a named network namespace.
inline bool EnterNamespace(const std::string& name) {
    const int fd = ::open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool entered = ::setns(fd, CLONE_NEWNET) == 0;
    ::close(fd);
    return entered;
}

// Waits until the link in that namespace is up (its queues running, so that frames sent are not
// dropped), or the limit passes; returns whether it is.
inline bool WaitUntilUp(const std::string& space, const std::string& link,
                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        std::string shown;
        if (Ip({"-n", space, "-o", "link", "show", "dev", link}, &shown) &&
            shown.find(" state UP ") != std::string::npos) {
            return true;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A named network namespace of this test process with IPv6 off and loopback up, deleted with the
// object.
class Namespace {
public:
    Namespace() {
        static std::atomic<int> serial{0};
        RemoveLeftovers();
        m_name = "fwtest-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
        Make();
    }
    ~Namespace() {
        if (m_made) {
            EXPECT_TRUE(nettest::Ip({"netns", "delete", m_name}));
        }
    }
    Namespace(const Namespace&) = delete;
    Namespace& operator=(const Namespace&) = delete;

    const std::string& name() const { return m_name; }

    // Runs ip in this namespace.
    [[nodiscard]] testing::AssertionResult Ip(std::vector<std::string> args,
                                              std::string* output = nullptr) const {
        args.insert(args.begin(), {"-n", m_name});
        return nettest::Ip(args, output);
    }

    // Runs body in a forked child that has joined the namespace name (or stays where it is, with
    // an empty name). The child's test failures are reported here; a child that crashes, throws
    // or takes longer than the limit fails the test. A fatal failure in body ends body.
    static void RunIn(const std::string& name, const std::function<void()>& body,
                      std::chrono::seconds limit = std::chrono::seconds(60));

private:
    void Make() {
        ASSERT_TRUE(nettest::Ip({"netns", "add", m_name}));
        m_made = true;
        // IPv6 off before any interface exists, so none of them talks. A kernel without IPv6
        // needs nothing.
        RunIn(m_name, [] {
            struct stat info;
            if (::stat("/proc/sys/net/ipv6", &info) != 0) {
                return;
            }
            for (const char* conf : {"all", "default"}) {
                const std::string path = std::string("/proc/sys/net/ipv6/conf/") + conf;
                std::ofstream file(path + "/disable_ipv6");
                file << "1\n";
                EXPECT_TRUE(file.flush()) << "turning IPv6 off in " << path;
            }
        });
        ASSERT_TRUE(Ip({"link", "set", "lo", "up"}));
    }

    // Deletes the namespaces of test processes that no longer run.
    static void RemoveLeftovers() {
        DIR* dir = ::opendir("/run/netns");
        if (dir == nullptr) {
            return;
        }
        std::vector<std::string> stale;
        while (const dirent* entry = ::readdir(dir)) {
            int pid = 0;
            if (std::sscanf(entry->d_name, "fwtest-%d-", &pid) == 1 && pid > 0 &&
                ::kill(pid, 0) != 0 && errno == ESRCH) {
                stale.emplace_back(entry->d_name);
            }
        }
        ::closedir(dir);
        for (const std::string& name : stale) {
            (void)nettest::Ip({"netns", "delete", name});
        }
    }

    std::string m_name;
    bool m_made = false;
};

inline void Namespace::RunIn(const std::string& name, const std::function<void()>& body,
                             std::chrono::seconds limit) {
    int report[2];
    ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::close(report[0]);
        std::string failures;
        {
            testing::TestPartResultArray results;
            testing::ScopedFakeTestPartResultReporter reporter(
                testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
            if (!name.empty() && !EnterNamespace(name)) {
                ADD_FAILURE() << "cannot join the network namespace " << name;
            } else {
                try {
                    body();
                } catch (const std::exception& error) {
                    ADD_FAILURE() << "exception: " << error.what();
                } catch (...) {
                    ADD_FAILURE() << "an exception";
                }
            }
            for (int i = 0; i < results.size(); ++i) {
                const testing::TestPartResult& result = results.GetTestPartResult(i);
                if (result.failed()) {
                    failures += std::string(result.file_name() ? result.file_name() : "?") + ":" +
                                std::to_string(result.line_number()) + ": " + result.message() +
                                "\n";
                }
            }
        }
        std::size_t written = 0;
        while (written < failures.size()) {
            const ssize_t n =
                ::write(report[1], failures.data() + written, failures.size() - written);
            if (n <= 0) {
                break;
            }
            written += static_cast<std::size_t>(n);
        }
        ::_exit(failures.empty() ? 0 : 1);
    }
    ::close(report[1]);
    std::string failures;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timedOut = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd fd{report[0], POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(std::min<long long>(left.count(), 1000))) <= 0) {
            continue;
        }
        char buffer[4096];
        const ssize_t n = ::read(report[0], buffer, sizeof buffer);
        if (n <= 0) {
            break;
        }
        failures.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        ADD_FAILURE() << "the child in " << name << " took longer than " << limit.count() << " s";
    } else if (WIFSIGNALED(status)) {
        ADD_FAILURE() << "the child in " << name << " died of signal " << WTERMSIG(status);
    } else if (!failures.empty()) {
        ADD_FAILURE() << "in the child:\n" << failures;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << "the child in " << name << " ended with status " << status;
    }
}

// One end of a veth pair: its name, link address and IPv4 address (of a /30).
struct VethEnd {
    std::string name;
    std::string mac;
    std::string address;
};

// Adds a veth pair from namespace spaceA to namespace spaceB with a /30 between them, up, with
// each end's neighbour entry for the other fixed so that no address resolution is sent, and
// waits until both ends are up. Runs ip, so it works from a child in any namespace as well.
[[nodiscard]] inline testing::AssertionResult AddVethPair(const std::string& spaceA,
                                                          const VethEnd& a,
                                                          const std::string& spaceB,
                                                          const VethEnd& b) {
    const std::vector<std::vector<std::string>> steps = {
        {"-n", spaceA, "link", "add", a.name, "address", a.mac, "type", "veth", "peer", "name",
         b.name, "address", b.mac, "netns", spaceB},
        {"-n", spaceA, "addr", "add", a.address + "/30", "dev", a.name},
        {"-n", spaceB, "addr", "add", b.address + "/30", "dev", b.name},
        {"-n", spaceA, "link", "set", a.name, "up"},
        {"-n", spaceB, "link", "set", b.name, "up"},
        {"-n", spaceA, "neigh", "replace", b.address, "lladdr", b.mac, "dev", a.name, "nud",
         "permanent"},
        {"-n", spaceB, "neigh", "replace", a.address, "lladdr", a.mac, "dev", b.name, "nud",
         "permanent"},
    };
    for (const std::vector<std::string>& step : steps) {
        if (testing::AssertionResult done = Ip(step); !done) {
            return done;
        }
    }
    // Frames are dropped until the kernel has brought the links' queues up.
    if (!WaitUntilUp(spaceA, a.name) || !WaitUntilUp(spaceB, b.name)) {
        return testing::AssertionFailure()
               << a.name << " and " << b.name << " did not come up within 10 s";
    }
    return testing::AssertionSuccess();
}

// Two namespaces joined by a veth pair: by default fwa 10.200.0.1/30 in a(), fwb 10.200.0.2/30 in
// b(), with each other's link address entered as permanent neighbours.
class VethPair {
public:
    static constexpr const char* kAddressA = "10.200.0.1";
    static constexpr const char* kAddressB = "10.200.0.2";

    static VethEnd DefaultEndA() { return {"fwa", "02:00:00:00:00:01", kAddressA}; }
    static VethEnd DefaultEndB() { return {"fwb", "02:00:00:00:00:02", kAddressB}; }

    VethPair() : VethPair(DefaultEndA(), DefaultEndB()) {}
    VethPair(VethEnd a, VethEnd b) : m_endA(std::move(a)), m_endB(std::move(b)) {
        EXPECT_TRUE(AddVethPair(m_a.name(), m_endA, m_b.name(), m_endB));
    }

    const Namespace& a() const { return m_a; }
    const Namespace& b() const { return m_b; }
    const VethEnd& endA() const { return m_endA; }
    const VethEnd& endB() const { return m_endB; }

private:
    Namespace m_a;
    Namespace m_b;
    VethEnd m_endA;
    VethEnd m_endB;
};

// A fixture that makes a veth pair between two fresh namespaces for each test, and skips the
// test where namespaces cannot be made (fails it under CI). A derived fixture names the ends in
// its constructor, and calls VethPairTest::SetUp first if it has a SetUp of its own.
class VethPairTest : public testing::Test {
protected:
    explicit VethPairTest(VethEnd a = VethPair::DefaultEndA(), VethEnd b = VethPair::DefaultEndB())
        : m_endA(std::move(a)), m_endB(std::move(b)) {}

    void SetUp() override {
        NETTEST_REQUIRE_NAMESPACES();
        m_pair.emplace(m_endA, m_endB);
        ASSERT_FALSE(HasFailure()) << "making the namespaces and their veth pair";
    }

    const VethPair& pair() const { return *m_pair; }
    const std::string& a() const { return m_pair->a().name(); }
    const std::string& b() const { return m_pair->b().name(); }

    // Runs body in a forked child in namespace a, as Namespace::RunIn does.
    void RunInA(const std::function<void()>& body) const { Namespace::RunIn(a(), body); }

private:
    VethEnd m_endA;
    VethEnd m_endB;
    std::optional<VethPair> m_pair;
};

// Creates a socket in another namespace: the calling thread visits it for the call.
inline int SocketIn(const std::string& name, int domain, int type, int protocol) {
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (home < 0 || !EnterNamespace(name)) {
        if (home >= 0) {
            ::close(home);
        }
        return -1;
    }
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    const bool back = ::setns(home, CLONE_NEWNET) == 0;
    ::close(home);
    return back ? fd : -1;
}

inline sockaddr_in Address(const char* dotted, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// A UDP socket in the current namespace, or in another one.
inline int UdpSocketIn(const std::string& inNamespace) {
    return inNamespace.empty() ? ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)
                               : SocketIn(inNamespace, AF_INET, SOCK_DGRAM, 0);
}

// Sends count datagrams of payload bytes each from the socket to one address, the first bytes
// numbering them from first. Returns how many were sent.
inline int SendDatagrams(int fd, const sockaddr_in& to, int count, std::size_t payload,
                         std::uint32_t first = 0) {
    std::vector<char> data(std::max<std::size_t>(payload, sizeof first), 'x');
    int sent = 0;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t number = first + static_cast<std::uint32_t>(i);
        std::memcpy(data.data(), &number, sizeof number);
        if (::sendto(fd, data.data(), payload, 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to) == static_cast<ssize_t>(payload)) {
            ++sent;
        }
    }
    return sent;
}

// A UDP port that takes datagrams and never reads them, so that sending to it draws no ICMP
// answer (which would be traffic of its own); what does not fit its small buffer is dropped.
class UdpSink {
public:
    // In the current namespace, or in another one.
    UdpSink(const char* address, int port, const std::string& inNamespace = {}) {
        m_fd = UdpSocketIn(inNamespace);
        const int small = 4096;
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        const sockaddr_in local = Address(address, port);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~UdpSink() { ::close(m_fd); }
    UdpSink(const UdpSink&) = delete;
    UdpSink& operator=(const UdpSink&) = delete;
    bool bound() const { return m_bound; }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// Sends UDP datagrams to one address, from the current namespace or another one.
class UdpSender {
public:
    UdpSender(const char* address, int port, const std::string& inNamespace = {})
        : m_fd(UdpSocketIn(inNamespace)), m_to(Address(address, port)) {}
    ~UdpSender() { ::close(m_fd); }
    UdpSender(const UdpSender&) = delete;
    UdpSender& operator=(const UdpSender&) = delete;

    // Sends count datagrams of payload bytes each, the first bytes numbering them from first.
    // Returns how many were sent.
    int Send(int count, std::size_t payload = 64, std::uint32_t first = 0) {
        return SendDatagrams(m_fd, m_to, count, payload, first);
    }

private:
    int m_fd = -1;
    sockaddr_in m_to;
};

// A UDP socket bound to an address and port (0: any port) in the current namespace or another
// one, that sends datagrams anywhere and waits for those sent to it.
class UdpSocket {
public:
    UdpSocket(const char* address, int port, const std::string& inNamespace = {})
        : m_fd(UdpSocketIn(inNamespace)) {
        const timeval timeout{2, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        const sockaddr_in local = Address(address, port);
        m_bound = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0;
    }
    ~UdpSocket() { ::close(m_fd); }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    bool bound() const { return m_bound; }

    // Sends count datagrams of payload bytes each to address and port; true when all went.
    bool SendTo(const char* address, int port, int count, std::size_t payload) {
        return SendDatagrams(m_fd, Address(address, port), count, payload) == count;
    }

    // Receives count datagrams of payload bytes each, waiting up to 2 s for each; false at the
    // first that does not come or has another size.
    bool Receive(int count, std::size_t payload) {
        std::vector<char> data(payload + 1);
        for (int i = 0; i < count; ++i) {
            if (::recv(m_fd, data.data(), data.size(), 0) != static_cast<ssize_t>(payload)) {
                return false;
            }
        }
        return true;
    }

private:
    int m_fd = -1;
    bool m_bound = false;
};

// The descriptors this process has open, as /proc shows their targets.
inline std::vector<std::string> OpenDescriptors() {
    std::vector<std::string> targets;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) {
        return targets;
    }
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) {
            continue;
        }
        char target[256];
        const ssize_t n = ::readlinkat(own, entry->d_name, target, sizeof target - 1);
        if (n > 0) {
            targets.emplace_back(target, static_cast<std::size_t>(n));
        }
    }
    ::closedir(dir);
    return targets;
}

// How many packet sockets this process has open in the current namespace: the descriptors that
// are sockets listed in /proc/net/packet.
inline int OpenPacketSockets() {
    std::set<std::string> inodes;
    std::ifstream table("/proc/self/net/packet");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string field, last;
        while (fields >> field) {
            last = field;
        }
        inodes.insert("socket:[" + last + "]");
    }
    int count = 0;
    for (const std::string& target : OpenDescriptors()) {
        count += inodes.count(target) != 0 ? 1 : 0;
    }
    return count;
}

// Waits until condition holds, or the limit passes; returns whether it holds.
template <typename Condition>
bool WaitFor(Condition condition, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Waits until the thread with that id sleeps in poll, as a reader waiting for packets does.
inline bool WaitUntilPolling(pid_t thread) {
    return WaitFor([thread] {
        std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
        long number = -1;
        return syscall >> number && number == SYS_poll;
    });
}

// Drops CAP_NET_RAW from the calling process for good (effective, permitted, inheritable and
// bounding sets), as for a user without the right to raw sockets.
inline bool DropRawSocketRight() {
    if (::prctl(PR_CAPBSET_DROP, CAP_NET_RAW, 0, 0, 0) != 0) {
        return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) {
        return false;
    }
    const unsigned bit = 1u << (CAP_NET_RAW % 32);
    data[CAP_NET_RAW / 32].effective &= ~bit;
    data[CAP_NET_RAW / 32].permitted &= ~bit;
    data[CAP_NET_RAW / 32].inheritable &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace nettest
