// The packet socket follows its interface by name: a reader blocked on it waits while the link
// is down or gone and goes on with the packets once it is up again or was created anew, in
// network namespaces made for the test.
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "nettesting.h"
#include "platform/winsock/packetsocket.h"

namespace {

using nettest::Ip;
using nettest::UdpSender;
using nettest::UdpSink;
using nettest::VethPair;
using win::packet::ReadResult;

constexpr int kPort = 9100;
constexpr int kPackets = 50;

// Whether fwa in the current namespace is up with a carrier, so frames sent to it arrive.
bool Running() {
    // sysfs shows the namespace it was mounted in: ask the kernel the flags instead.
    ifreq request{};
    std::strcpy(request.ifr_name, "fwa");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const bool running = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                         (request.ifr_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
    ::close(fd);
    return running;
}

class LinkFollowing : public nettest::VethPairTest,
                      public testing::WithParamInterface<win::packet::Draining> {};

TEST_P(LinkFollowing, AReaderWaitsThroughDownUpAndRecreationAndGoesOn) {
    const win::packet::Draining draining = GetParam();
    RunInA([&] {
        int error = -1;
        const auto socket = win::packet::PacketSocket::Open(draining, &error);
        ASSERT_TRUE(socket) << error;
        const unsigned firstIndex = ::if_nametoindex("fwa");
        ASSERT_EQ(socket->Capture(static_cast<int>(firstIndex), false), 0);

        std::atomic<int> packets{0};
        std::atomic<int> failures{0};
        std::atomic<int> lastError{0};
        std::thread reader([&] {
            unsigned char buffer[1600];
            for (;;) {
                const ReadResult r = socket->Read(buffer, sizeof buffer);
                if (r.status == ReadResult::Cancelled) {
                    return;
                }
                if (r.status == ReadResult::Failed) {
                    ++failures;
                    lastError = r.error;
                    return;
                }
                ++packets;
            }
        });
        // Sends small bursts from the peer until the reader has taken kPackets more packets
        // (the socket looks for a lost interface now and again, so the first frames after a
        // change may pass before it takes the interface again).
        const auto packetsArrive = [&](const char* when) {
            ASSERT_TRUE(nettest::WaitFor(Running, std::chrono::seconds(10))) << when;
            UdpSender toA(VethPair::kAddressA, kPort, b());
            const int before = packets.load();
            EXPECT_TRUE(nettest::WaitFor(
                [&] {
                    toA.Send(5);
                    return packets.load() >= before + kPackets;
                },
                std::chrono::seconds(5)))
                << when << ": " << packets.load() - before << " of " << kPackets
                << " packets taken; reader failures " << failures.load() << " (errno "
                << lastError.load() << ")";
        };
        UdpSink sink(VethPair::kAddressA, kPort);

        packetsArrive("before any change");

        ASSERT_TRUE(Ip({"link", "set", "fwa", "down"}));
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        ASSERT_TRUE(Ip({"link", "set", "fwa", "up"}));
        packetsArrive("after down and up");

        // Deleting fwa deletes its peer too; the pair is made again under the same names.
        ASSERT_TRUE(Ip({"link", "del", "fwa"}));
        ASSERT_TRUE(nettest::AddVethPair(a(), pair().endA(), b(), pair().endB()));
        ASSERT_NE(::if_nametoindex("fwa"), firstIndex);
        packetsArrive("after the interface was created anew");

        EXPECT_EQ(failures.load(), 0) << "errno " << lastError.load();
        socket->Cancel();
        reader.join();
    });
}

INSTANTIATE_TEST_SUITE_P(Both, LinkFollowing,
                         testing::Values(win::packet::Draining::Ring,
                                         win::packet::Draining::Copying),
                         [](const testing::TestParamInfo<win::packet::Draining>& param) {
                             return param.param == win::packet::Draining::Ring ? "Ring" : "Copying";
                         });

}  // namespace
