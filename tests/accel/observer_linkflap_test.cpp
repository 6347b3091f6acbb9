// Acceleration through a link that flaps and comes back, as after a cable replug, a resume or a
// reconnecting adapter: while a flood runs into the observed veth, the link is set down and up,
// then deleted and created anew under its name. The observer's worker keeps draining, and the
// meter's rates stay with the flood's, without a false spike. In network namespaces made for
// the test; the flood's datagrams are large, so a modest packet rate fills the meter's scale.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "accel/packetobserver.h"
#include "net/interfacetable.h"
#include "net/netfakes.h"
#include "net/trafficmeter.h"
#include "nettesting.h"
#include "platform/winsock/winsock.h"

namespace {

using nettest::Ip;
using nettest::VethPair;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 9300;
constexpr std::size_t kPayload = 59'000;
constexpr std::size_t kWireBytes = kPayload + 8 + 20 + 14;  // UDP, IPv4 and Ethernet headers
constexpr const char* kMtu = "60000";
// The flood, in bytes on the wire per second, and the meter's tick.
constexpr double kFloodBytesPerSecond = 100e6;
constexpr auto kTick = std::chrono::milliseconds(250);
// Ticks measured in each phase while the link stays up.
constexpr int kSteadyTicks = 3;

// Large datagrams pass the veth whole.
void SetMtu(const std::string& a, const std::string& b) {
    ASSERT_TRUE(Ip({"-n", a, "link", "set", "fwa", "mtu", kMtu}));
    ASSERT_TRUE(Ip({"-n", b, "link", "set", "fwb", "mtu", kMtu}));
}

bool Running(const char* name) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name, IFNAMSIZ - 1);
    const bool running = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                         (request.ifr_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
    ::close(fd);
    return running;
}

// Datagrams from namespace b to fwa at a steady rate, counting the bytes that left. A datagram
// that cannot leave at once (the link is away, the socket's buffer is full) is dropped, and time
// the thread lost is not made up for, so the flood never bursts above its rate.
class Flood {
public:
    explicit Flood(const std::string& from)
        : m_fd(nettest::UdpSocketIn(from)), m_to(nettest::Address(VethPair::kAddressA, kPort)) {
        m_thread = std::thread([this] { Run(); });
    }
    ~Flood() {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    Flood(const Flood&) = delete;
    Flood& operator=(const Flood&) = delete;

    std::uint64_t Bytes() const { return m_bytes.load(); }

private:
    void Run() {
        const std::vector<char> datagram(kPayload, 'x');
        const Clock::time_point start = Clock::now();
        // At most this many bytes are sent at once after the thread was held up.
        constexpr double kMostAtOnce = kFloodBytesPerSecond / 100;
        double attempted = 0;
        while (!m_stop) {
            const std::chrono::duration<double> elapsed = Clock::now() - start;
            const double due = elapsed.count() * kFloodBytesPerSecond;
            attempted = std::max(attempted, due - kMostAtOnce);
            for (; attempted < due && !m_stop; attempted += kWireBytes) {
                if (::sendto(m_fd, datagram.data(), datagram.size(), MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&m_to),
                             sizeof m_to) == static_cast<ssize_t>(datagram.size())) {
                    m_bytes += kWireBytes;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    const int m_fd;
    const sockaddr_in m_to;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<std::uint64_t> m_bytes{0};
};

class ObserverThroughLinkChanges : public nettest::VethPairTest {};

TEST_F(ObserverThroughLinkChanges, KeepsDrainingAndTheMeterFollowsTheFlood) {
    SetMtu(a(), b());
    RunInA([&] {
        nettest::UdpSink sink(VethPair::kAddressA, kPort);
        ASSERT_TRUE(sink.bound());
        win::WSADATA data;
        ASSERT_EQ(win::WSAStartup(0x0101, &data), 0);
        std::atomic<bool> accelerating{true};
        CPacketObserver observer(accelerating, [] {
            return std::vector<std::string>{"127.0.0.1", VethPair::kAddressA};
        });
        observer.StartObserver();
        observer.BeginObserverThread();
        const auto delivered = [&observer] {
            win::ReceiveCounters counters;
            return win::GetReceiveCounters(observer.m_socket, counters) ? counters.delivered : 0;
        };

        nettest::MeasuredConsole c;
        ASSERT_TRUE(c.interfaces.LoadInterfaceList());
        ASSERT_EQ(c.list.lines.size(), 1u);  // fwa
        c.interfaces.RefreshTable();
        const win::MIB_IFROW row = c.interfaces.SelectedRow().value();
        c.meter.ResetBaseline(row);
        const double divisor = std::max<win::DWORD>(row.dwSpeed >> 13, 1);
        const double nominal =
            kFloodBytesPerSecond * std::chrono::duration<double>(kTick).count() / divisor;

        // Ticks of the meter, and what the flood sent during each; steady ticks are those in
        // which the link stayed up throughout.
        struct Tick {
            double sent;
            win::UINT rate;
            bool steady;
            const char* phase;
        };
        std::vector<Tick> ticks;
        Flood flood(b());
        std::uint64_t lastSent = flood.Bytes();
        Clock::time_point next = Clock::now() + kTick;
        const auto tick = [&](bool steady, const char* phase) {
            std::this_thread::sleep_until(next);
            next += kTick;
            c.meter.OnMeterTick();
            const std::uint64_t sent = flood.Bytes();
            ticks.push_back({double(sent - lastSent) / divisor, c.histogram.samples.back().first,
                             steady, phase});
            lastSent = sent;
        };
        const auto ticksUntil = [&](auto condition, const char* phase) {
            for (int i = 0; i < 40 && !condition(); ++i) {
                tick(false, phase);
            }
            ASSERT_TRUE(condition()) << phase;
            tick(false, phase);  // the tick in which the change ended
        };

        tick(false, "start");
        for (int i = 0; i < kSteadyTicks; ++i) {
            tick(true, "before any change");
        }
        std::uint64_t drained = delivered();
        EXPECT_GT(drained, 0u);

        ASSERT_TRUE(Ip({"link", "set", "fwa", "down"}));
        tick(false, "down");
        ASSERT_TRUE(Ip({"link", "set", "fwa", "up"}));
        ticksUntil([] { return Running("fwa"); }, "coming up");
        for (int i = 0; i < kSteadyTicks; ++i) {
            tick(true, "after down and up");
        }
        EXPECT_GT(delivered(), drained) << "draining after down and up";
        drained = delivered();

        // Deleting fwa deletes its peer too; the pair is made again under the same names.
        ASSERT_TRUE(Ip({"link", "del", "fwa"}));
        tick(false, "deleted");
        // The meter ticks on while the pair is made again.
        std::atomic<bool> remade{false};
        std::thread remake([&] {
            EXPECT_TRUE(nettest::AddVethPair(a(), pair().endA(), b(), pair().endB()));
            SetMtu(a(), b());
            remade = true;
        });
        ticksUntil([&remade] { return remade && Running("fwa"); }, "created anew");
        remake.join();
        for (int i = 0; i < kSteadyTicks; ++i) {
            tick(true, "after the link was created anew");
        }
        EXPECT_GT(delivered(), drained) << "draining after the link was created anew";

        const CPacketObserver::WorkerCounts workers = observer.Workers();
        EXPECT_EQ(workers.running, 1);
        EXPECT_EQ(workers.readFailed, 0);

        double steadySent = 0;
        int steadyTicks = 0;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            const Tick& t = ticks[i];
            SCOPED_TRACE("tick " + std::to_string(i) + " (" + t.phase + "): rate " +
                         std::to_string(t.rate) + ", flood " + std::to_string(t.sent) +
                         ", nominal " + std::to_string(nominal));
            EXPECT_LE(t.rate, 2 * nominal);
            if (t.steady) {
                // The meter's least rate is 1.
                EXPECT_NEAR(t.rate, t.sent, std::max(0.1 * t.sent, 1.0));
                steadySent += t.sent;
                ++steadyTicks;
            }
        }
        // The flood was one: it mostly kept up with its rate.
        EXPECT_GT(steadySent / steadyTicks, 0.5 * nominal);

        accelerating = false;
        observer.StopObserver();
        observer.Shutdown();
    });
}

}  // namespace
