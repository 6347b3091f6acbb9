// The Windows Sockets layer that the packet observer stands on: the dotted-address conversions,
// starting the library, and the raw socket in receive-all mode on real packet sockets, in
// network namespaces made for the test. Only child processes start the library, so the test
// process itself never has.
#include "platform/winsock/winsock.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "nettesting.h"
#include "platform/winsock/packetsocket.h"

namespace {

using nettest::Namespace;
using nettest::UdpSender;
using nettest::UdpSink;

constexpr int kPort = 9000;
constexpr std::uint32_t kMarker = 0x4d41524b;

std::array<unsigned, 4> Bytes(win::u_long address) {
    unsigned char b[4];
    std::memcpy(b, &address, sizeof b);
    return {b[0], b[1], b[2], b[3]};
}

TEST(InetAddr, ReadsTheFormsOfDottedAddresses) {
    struct Case {
        const char* text;
        std::array<unsigned, 4> bytes;
    };
    const Case cases[] = {
        {"127.0.0.1", {127, 0, 0, 1}},   {"10.200.0.1", {10, 200, 0, 1}},
        {"0.0.0.0", {0, 0, 0, 0}},       {"1.2.3", {1, 2, 0, 3}},
        {"1.2", {1, 0, 0, 2}},           {"16909060", {1, 2, 3, 4}},
        {"1.2.65535", {1, 2, 255, 255}}, {"0x7f.1", {127, 0, 0, 1}},
        {"0177.0.0.01", {127, 0, 0, 1}}, {"0XA.0xff.0.0", {10, 255, 0, 0}},
        {"1.2.3.4 rest", {1, 2, 3, 4}},  {"1.2.3.4\n", {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Bytes(win::inet_addr(c.text)), c.bytes) << c.text;
    }
}

TEST(InetAddr, TextThatIsNoAddressGivesNone) {
    for (const char* text :
         {"", "1.2.3.256", "1.2.3.4.5", "1..2", "a.b.c.d", "08.1.1.1", "1.2.3.4x", " 1.2.3.4",
          "4294967296", "1.16777216", "1.2.65536", ".1.2.3", "1.2.3.", "-1.2.3.4"}) {
        EXPECT_EQ(win::inet_addr(text), 0xffffffffu) << '"' << text << '"';
    }
    EXPECT_EQ(win::inet_addr(nullptr), 0xffffffffu);
}

TEST(InetNtoa, WritesDottedDecimalIntoABufferOfTheThread) {
    for (const char* text : {"10.200.0.1", "0.0.0.0", "255.255.255.255", "127.0.0.1"}) {
        EXPECT_STREQ(win::inet_ntoa(win::in_addr{win::inet_addr(text)}), text);
    }
    char* first = win::inet_ntoa(win::in_addr{win::inet_addr("1.2.3.4")});
    char* second = win::inet_ntoa(win::in_addr{win::inet_addr("5.6.7.8")});
    EXPECT_EQ(first, second);
    EXPECT_STREQ(first, "5.6.7.8");
    std::string other;
    std::thread([&other] {
        other = win::inet_ntoa(win::in_addr{win::inet_addr("9.9.9.9")});
    }).join();
    EXPECT_EQ(other, "9.9.9.9");
    EXPECT_STREQ(first, "5.6.7.8");
}

// Starts of the library are counted, so each successful WSAStartup needs its own WSACleanup, and
// one more cleanup fails. Until the library is started, the socket calls fail with
// WSANOTINITIALISED.
TEST(WSAStartup, SocketsNeedTheLibraryStartedAndCountedStarts) {
    Namespace::RunIn({}, [] {
        // Handle 0x100 was never issued, since nothing had started the library. Each failing call
        // sets the last error, and the error is checked right after that call.
        const auto notStarted = [] {
            EXPECT_EQ(win::WSASocket(2, 3, 0, nullptr, 0, win::WSA_FLAG_OVERLAPPED),
                      win::INVALID_SOCKET);
            EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);
            char buffer[16];
            EXPECT_EQ(win::recvfrom(0x100, buffer, sizeof buffer, 0, nullptr, nullptr),
                      win::SOCKET_ERROR);
            EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);
            EXPECT_EQ(win::closesocket(0x100), win::SOCKET_ERROR);
            EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);
        };
        notStarted();

        win::WSADATA data;
        // A version of 0 and a null WSADATA are both refused. Neither counts as a start, so the
        // not-started checks must still hold afterwards.
        EXPECT_EQ(win::WSAStartup(0x0000, &data), win::WSAVERNOTSUPPORTED);
        EXPECT_EQ(win::WSAStartup(0x0101, nullptr), win::WSAEFAULT);
        notStarted();

        struct Case {
            win::WORD asked, version;
        };
        // In a version WORD the low byte is the major number. Requests up to 2.2 get what they ask
        // for. 0x0302 (2.3) and 0x0003 (3.0) are lowered to 2.2, and wHighVersion is always 2.2.
        for (const Case c : {Case{0x0101, 0x0101}, Case{0x0001, 0x0001}, Case{0x0202, 0x0202},
                             Case{0x0302, 0x0202}, Case{0x0003, 0x0202}}) {
            ASSERT_EQ(win::WSAStartup(c.asked, &data), 0) << c.asked;
            EXPECT_EQ(data.wVersion, c.version) << c.asked;
            EXPECT_EQ(data.wHighVersion, 0x0202) << c.asked;
        }
        // This must match the five successful starts in the loop above; the loop of cleanups below
        // relies on it.
        const int started = 5;

        // Family 2 and type 3 are AF_INET and SOCK_RAW in Winsock numbering. The socket is created
        // only after the starts.
        const win::SOCKET s = win::WSASocket(2, 3, 0, nullptr, 0, win::WSA_FLAG_OVERLAPPED);
        EXPECT_NE(s, win::INVALID_SOCKET);
        EXPECT_EQ(win::closesocket(s), 0);
        for (int i = 0; i < started; ++i) {
            EXPECT_EQ(win::WSACleanup(), 0);
        }
        // The sixth cleanup finds no start left and fails, leaving the library in the not-started
        // state again.
        EXPECT_EQ(win::WSACleanup(), win::SOCKET_ERROR);
        EXPECT_EQ(win::WSAGetLastError(), win::WSANOTINITIALISED);
        notStarted();
    });
}

// One read of a packet, as the caller sees it.
struct Received {
    // Either the byte count or SOCKET_ERROR.
    int result = 0;
    // WSAGetLastError right after a failed read; 0 on success.
    int error = 0;
    // Sized to the byte count on success. On failure it keeps the full buffer, so a cut read still
    // shows its leading bytes.
    std::vector<unsigned char> bytes;
    win::sockaddr_in from{};
    // In/out length for recvfrom; it starts at the full sockaddr_in size, which is 16.
    int fromLength = sizeof(win::sockaddr_in);

    // The number the test wrote at the start of the UDP payload.
    std::uint32_t Number() const {
        std::uint32_t number = 0;
        // The low nibble of byte 0 is the IPv4 header length in 32-bit words, and the 8-byte UDP
        // header follows it. For byte 0 equal to 0x45 the number starts at offset 20 + 8 = 28. A
        // shorter packet yields 0.
        const std::size_t at = std::size_t{4} * (bytes.at(0) & 0x0f) + 8;
        if (bytes.size() >= at + sizeof number) {
            std::memcpy(&number, bytes.data() + at, sizeof number);
        }
        return number;
    }
    // Bytes 2 and 3 hold the IPv4 total length, high byte first: 0x00, 0x5c gives 92.
    unsigned TotalLength() const { return bytes.at(2) * 256u + bytes.at(3); }
    // Copied into a string at once, so a later inet_ntoa on this thread cannot change the result.
    std::string Source() const { return win::inet_ntoa(from.sin_addr); }
};

// The 1600-byte default holds the 92-byte test packets whole. The reads in the cut test pass a
// smaller size than the packet on purpose.
Received Receive(win::SOCKET s, int size = 1600) {
    Received r;
    r.bytes.resize(static_cast<std::size_t>(size));
    r.result = win::recvfrom(s, reinterpret_cast<char*>(r.bytes.data()), size, 0,
                             reinterpret_cast<win::sockaddr*>(&r.from), &r.fromLength);
    r.error = r.result == win::SOCKET_ERROR ? win::WSAGetLastError() : 0;
    r.bytes.resize(r.result == win::SOCKET_ERROR ? static_cast<std::size_t>(size)
                                                 : static_cast<std::size_t>(r.result));
    return r;
}

// The numbers of the packets read before the one that carries kMarker.
std::vector<std::uint32_t> NumbersBeforeMarker(win::SOCKET s) {
    std::vector<std::uint32_t> numbers;
    for (;;) {
        const Received r = Receive(s);
        if (r.result == win::SOCKET_ERROR) {
            ADD_FAILURE() << "read failed with " << r.error;
            return numbers;
        }
        if (r.Number() == kMarker) {
            return numbers;
        }
        numbers.push_back(r.Number());
    }
}

// Family 2 (AF_INET) with the port left at zero. The address comes from inet_addr, so unparseable
// text becomes 0xffffffff.
win::sockaddr_in Local(const char* address) {
    win::sockaddr_in local{};
    local.sin_family = 2;
    local.sin_addr.s_addr = win::inet_addr(address);
    return local;
}

int Bind(win::SOCKET s, const char* address) {
    const win::sockaddr_in local = Local(address);
    return win::bind(s, reinterpret_cast<const win::sockaddr*>(&local), sizeof local);
}

// Sends SIO_RCVALL with a 4-byte DWORD input and no output buffer. The returned count is preset to
// 99 so that a success must visibly set it to 0. The raw result is passed back so callers can
// check failure codes.
int ReceiveAll(win::SOCKET s, win::DWORD value) {
    win::DWORD returned = 99;
    const int result = win::WSAIoctl(s, win::SIO_RCVALL, &value, sizeof value, nullptr, 0,
                                     &returned, nullptr, nullptr);
    if (result == 0) {
        EXPECT_EQ(returned, 0u);
    }
    return result;
}

win::SOCKET NewSocket() {
    return win::WSASocket(2, win::SOCK_RAW, win::IPPROTO_IP, nullptr, 0, win::WSA_FLAG_OVERLAPPED);
}

// A raw socket bound to address with receive-all mode on.
win::SOCKET Observing(const char* address) {
    const win::SOCKET s = NewSocket();
    EXPECT_NE(s, win::INVALID_SOCKET);
    EXPECT_EQ(Bind(s, address), 0);
    EXPECT_EQ(ReceiveAll(s, win::RCVALL_ON), 0);
    return s;
}

// An ASSERT inside a void helper leaves only this helper, not the calling test, on failure.
void Start() {
    win::WSADATA data;
    ASSERT_EQ(win::WSAStartup(0x0101, &data), 0);
}

// Evaluates the call once, then reads the last error before any other library call can change it.
// The do/while(0) wrapper makes the macro act as one statement.
#define EXPECT_FAILS_WITH(call, code)                       \
    do {                                                    \
        EXPECT_EQ((call), win::SOCKET_ERROR) << #call;      \
        EXPECT_EQ(win::WSAGetLastError(), (code)) << #call; \
    } while (0)

// Each wrong argument has its own error. Family 23 is AF_INET6, type 2 is SOCK_DGRAM and protocol
// 6 is TCP, in Winsock numbering; only IPv4 raw sockets with protocol 0 are accepted.
TEST(RawSocket, RefusesWhatIsNotOffered) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        struct Case {
            int af, type, protocol, error;
        };
        for (const Case c :
             {Case{23, 3, 0, win::WSAEAFNOSUPPORT}, Case{2, 2, 0, win::WSAESOCKTNOSUPPORT},
              Case{2, 3, 6, win::WSAEPROTONOSUPPORT}}) {
            EXPECT_EQ(win::WSASocket(c.af, c.type, c.protocol, nullptr, 0, 0), win::INVALID_SOCKET);
            EXPECT_EQ(win::WSAGetLastError(), c.error)
                << c.af << " " << c.type << " " << c.protocol;
        }

        const win::SOCKET s = NewSocket();
        ASSERT_NE(s, win::INVALID_SOCKET);
        char buffer[64];
        int fromLength = 16;
        win::sockaddr_in from{};
        auto* fromAddress = reinterpret_cast<win::sockaddr*>(&from);
        // Not bound yet.
        EXPECT_FAILS_WITH(ReceiveAll(s, win::RCVALL_ON), win::WSAEINVAL);
        EXPECT_FAILS_WITH(win::recvfrom(s, buffer, sizeof buffer, 0, fromAddress, &fromLength),
                          win::WSAEINVAL);
        // Addresses no interface here carries, and malformed names.
        EXPECT_FAILS_WITH(Bind(s, "10.9.9.9"), win::WSAEADDRNOTAVAIL);
        EXPECT_FAILS_WITH(Bind(s, ""), win::WSAEADDRNOTAVAIL);
        win::sockaddr_in local = Local("127.0.0.1");
        // A length of 8 is shorter than the 16-byte sockaddr_in, so the call fails with WSAEFAULT
        // before the family is checked.
        EXPECT_FAILS_WITH(win::bind(s, reinterpret_cast<win::sockaddr*>(&local), 8),
                          win::WSAEFAULT);
        local.sin_family = 23;
        EXPECT_FAILS_WITH(win::bind(s, reinterpret_cast<win::sockaddr*>(&local), sizeof local),
                          win::WSAEAFNOSUPPORT);

        ASSERT_EQ(Bind(s, "127.0.0.1"), 0);
        // A bound socket cannot be bound again, even to the same address.
        EXPECT_FAILS_WITH(Bind(s, "127.0.0.1"), win::WSAEINVAL);
        win::DWORD on = win::RCVALL_ON;
        win::DWORD returned = 0;
        // An input length of 2 is shorter than the DWORD the mode needs. Any control code other
        // than SIO_RCVALL gets WSAEOPNOTSUPP.
        EXPECT_FAILS_WITH(
            win::WSAIoctl(s, win::SIO_RCVALL, &on, 2, nullptr, 0, &returned, nullptr, nullptr),
            win::WSAEFAULT);
        EXPECT_FAILS_WITH(
            win::WSAIoctl(s, 0x98000002, &on, 4, nullptr, 0, &returned, nullptr, nullptr),
            win::WSAEOPNOTSUPP);
        // Mode value 2 is refused.
        EXPECT_FAILS_WITH(ReceiveAll(s, 2), win::WSAEINVAL);
        // Flag value 1 is refused with WSAEOPNOTSUPP, and an address length of 8 fails with
        // WSAEFAULT, as it does for bind.
        EXPECT_FAILS_WITH(win::recvfrom(s, buffer, sizeof buffer, 1, fromAddress, &fromLength),
                          win::WSAEOPNOTSUPP);
        fromLength = 8;
        EXPECT_FAILS_WITH(win::recvfrom(s, buffer, sizeof buffer, 0, fromAddress, &fromLength),
                          win::WSAEFAULT);

        // Bound to no interface: receive-all mode has nothing to take.
        const win::SOCKET any = NewSocket();
        ASSERT_EQ(Bind(any, "0.0.0.0"), 0);
        EXPECT_FAILS_WITH(ReceiveAll(any, win::RCVALL_ON), win::WSAEINVAL);

        EXPECT_EQ(win::closesocket(any), 0);
        EXPECT_EQ(win::closesocket(s), 0);
    });
}

// Handle numbers are not reused. Closing a closed handle fails and is counted in badCloses, and
// every other call on it fails too. Only the socket in receive-all mode holds a packet socket, so
// the count goes from 1 to 0 on close. Two sockets are created and closed here, hence the deltas
// of 2, 2 and 1.
TEST(RawSocket, ClosedHandlesStayInvalidAndAreNeverGivenOutAgain) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        const win::SocketCounters before = win::GetSocketCounters();
        const win::SOCKET first = Observing("127.0.0.1");
        EXPECT_EQ(nettest::OpenPacketSockets(), 1);
        EXPECT_EQ(win::closesocket(first), 0);
        EXPECT_EQ(nettest::OpenPacketSockets(), 0);
        EXPECT_FAILS_WITH(win::closesocket(first), win::WSAENOTSOCK);
        char buffer[64];
        EXPECT_FAILS_WITH(win::recvfrom(first, buffer, sizeof buffer, 0, nullptr, nullptr),
                          win::WSAENOTSOCK);
        EXPECT_FAILS_WITH(win::CancelBlockingCalls(first), win::WSAENOTSOCK);
        win::ReceiveCounters counters;
        EXPECT_FALSE(win::GetReceiveCounters(first, counters));

        const win::SOCKET second = NewSocket();
        EXPECT_NE(second, first);
        EXPECT_EQ(win::closesocket(second), 0);
        const win::SocketCounters after = win::GetSocketCounters();
        EXPECT_EQ(after.created - before.created, 2u);
        EXPECT_EQ(after.closed - before.closed, 2u);
        EXPECT_EQ(after.badCloses - before.badCloses, 1u);
    });
}

// Packets 1–5 go out before receive-all is on and 300–304 go out while it is off, and none of them
// appear. The counters see only what was taken: 50 numbered packets, the first marker, packet 7
// and the second marker make 53.
TEST(RawSocket, TakesEachLoopbackPacketOnceFromReceiveAllOn) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        UdpSink sink("127.0.0.1", kPort);
        ASSERT_TRUE(sink.bound());
        UdpSender sender("127.0.0.1", kPort);
        const win::SOCKET s = NewSocket();
        ASSERT_EQ(Bind(s, "127.0.0.1"), 0);
        // Bound but not yet in receive-all mode: these are not taken.
        ASSERT_EQ(sender.Send(5, 64, 1), 5);
        ASSERT_EQ(ReceiveAll(s, win::RCVALL_ON), 0);

        ASSERT_EQ(sender.Send(50, 64, 200), 50);
        ASSERT_EQ(sender.Send(1, 64, kMarker), 1);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 200; n < 250; ++n) {
            expected.push_back(n);
        }
        EXPECT_EQ(NumbersBeforeMarker(s), expected);

        // What each read gives: the whole IPv4 packet and its source.
        ASSERT_EQ(sender.Send(1, 64, 7), 1);
        const Received r = Receive(s);
        // The whole IPv4 packet is returned: a 20-byte header, an 8-byte UDP header and a 64-byte
        // payload. Byte 0 is 0x45 (version 4, five header words) and byte 9 is the protocol.
        ASSERT_EQ(r.result, 20 + 8 + 64);
        EXPECT_EQ(r.bytes[0], 0x45);
        EXPECT_EQ(r.bytes[9], 17);  // UDP
        EXPECT_EQ(r.TotalLength(), 92u);
        EXPECT_EQ(r.Number(), 7u);
        EXPECT_EQ(r.from.sin_family, 2);
        EXPECT_EQ(r.from.sin_port, 0);
        EXPECT_EQ(r.Source(), "127.0.0.1");
        EXPECT_EQ(r.fromLength, 16);

        // Receive-all off: nothing is taken until it is on again.
        ASSERT_EQ(ReceiveAll(s, win::RCVALL_OFF), 0);
        ASSERT_EQ(sender.Send(5, 64, 300), 5);
        ASSERT_EQ(ReceiveAll(s, win::RCVALL_ON), 0);
        ASSERT_EQ(sender.Send(1, 64, kMarker), 1);
        EXPECT_EQ(NumbersBeforeMarker(s), std::vector<std::uint32_t>{});

        win::ReceiveCounters counters;
        ASSERT_TRUE(win::GetReceiveCounters(s, counters));
        EXPECT_EQ(counters.delivered, 50u + 1 + 1 + 1);
        EXPECT_EQ(counters.dropped, 0u);
        EXPECT_EQ(win::closesocket(s), 0);
    });
}

// The 4000-byte payload plus 28 header bytes is 4028 bytes, more than the 1600-byte buffer. The
// read fails with WSAEMSGSIZE but still fills the buffer, so the header fields can be read. The
// rest of the packet is dropped, so the next read returns the marker.
TEST(RawSocket, APacketLongerThanTheBufferIsCutAndConsumed) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        UdpSink sink("127.0.0.1", kPort);
        UdpSender sender("127.0.0.1", kPort);
        const win::SOCKET s = Observing("127.0.0.1");
        // Loopback carries it as one packet of 4028 bytes.
        ASSERT_EQ(sender.Send(1, 4000, 11), 1);
        ASSERT_EQ(sender.Send(1, 64, kMarker), 1);
        const Received cut = Receive(s, 1600);
        EXPECT_EQ(cut.result, win::SOCKET_ERROR);
        EXPECT_EQ(cut.error, win::WSAEMSGSIZE);
        EXPECT_EQ(cut.TotalLength(), 4028u);
        EXPECT_EQ(cut.Number(), 11u);
        EXPECT_EQ(cut.Source(), "127.0.0.1");
        EXPECT_EQ(NumbersBeforeMarker(s), std::vector<std::uint32_t>{});
        EXPECT_EQ(win::closesocket(s), 0);
    });
}

// The socket observes address A. Packets arriving at A (100–119) and packets sent out of A toward
// B (500–509) are both taken. Loopback packets (900s) belong to another interface and are not
// taken. The sink for B and the sender toward A get the name of the other end b.
TEST(RawSocket, TakesThePacketsOfTheInterfaceOfItsAddressBothWays) {
    nettest::VethPair pair;
    const std::string b = pair.b().name();
    Namespace::RunIn(pair.a().name(), [&b] {
        using nettest::VethPair;
        Start();
        UdpSink sinkA(VethPair::kAddressA, kPort);
        UdpSink sinkB(VethPair::kAddressB, kPort, b);
        UdpSink sinkLo("127.0.0.1", kPort);
        ASSERT_TRUE(sinkA.bound() && sinkB.bound() && sinkLo.bound());
        UdpSender toA(VethPair::kAddressA, kPort, b);
        UdpSender toB(VethPair::kAddressB, kPort);
        UdpSender toLo("127.0.0.1", kPort);

        const win::SOCKET s = Observing(VethPair::kAddressA);
        ASSERT_EQ(toLo.Send(5, 64, 900), 5);  // another interface: not taken
        ASSERT_EQ(toA.Send(20, 64, 100), 20);
        ASSERT_EQ(toB.Send(10, 64, 500), 10);  // sent by this interface: taken too
        ASSERT_EQ(toA.Send(1, 64, kMarker), 1);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t n = 100; n < 120; ++n) {
            expected.push_back(n);
        }
        for (std::uint32_t n = 500; n < 510; ++n) {
            expected.push_back(n);
        }
        EXPECT_EQ(NumbersBeforeMarker(s), expected);
        EXPECT_EQ(win::closesocket(s), 0);
    });
}

// Both readers must be blocked in poll before the cancel, or a reader could start after it and the
// test would not show that blocked readers wake. The ids start at 0, and each thread sets its id
// before reading. Cancelling is permanent: a read made afterwards fails with WSAEINTR at once.
TEST(RawSocket, CancellingWakesBlockedReadersAndEveryLaterRead) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        const win::SOCKET s = Observing("127.0.0.1");
        std::vector<Received> woken(2);
        std::vector<std::atomic<pid_t>> ids(2);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < woken.size(); ++i) {
            readers.emplace_back([s, &woken, &ids, i] {
                ids[i] = ::gettid();
                woken[i] = Receive(s);
            });
        }
        // Both wait on the quiet interface.
        for (std::atomic<pid_t>& id : ids) {
            ASSERT_TRUE(nettest::WaitFor([&id] { return id != 0; }));
            ASSERT_TRUE(nettest::WaitUntilPolling(id));
        }
        EXPECT_EQ(win::CancelBlockingCalls(s), 0);
        for (std::thread& reader : readers) {
            reader.join();
        }
        for (const Received& r : woken) {
            EXPECT_EQ(r.result, win::SOCKET_ERROR);
            EXPECT_EQ(r.error, win::WSAEINTR);
        }
        const Received later = Receive(s);
        EXPECT_EQ(later.error, win::WSAEINTR);
        EXPECT_EQ(win::closesocket(s), 0);
    });
}

TEST(RawSocket, ClosingWakesABlockedReaderAndTheDescriptorGoesWithIt) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        // The descriptor count is taken before the socket exists, so the final check shows that
        // closing released every descriptor it had opened, even though a reader had been blocked
        // on it.
        const std::size_t descriptors = nettest::OpenDescriptors().size();
        const win::SOCKET s = Observing("127.0.0.1");
        Received woken;
        std::atomic<pid_t> id{0};
        std::thread reader([s, &woken, &id] {
            id = ::gettid();
            woken = Receive(s);
        });
        ASSERT_TRUE(nettest::WaitFor([&id] { return id != 0; }));
        ASSERT_TRUE(nettest::WaitUntilPolling(id));
        EXPECT_EQ(win::closesocket(s), 0);
        reader.join();
        EXPECT_EQ(woken.error, win::WSAEINTR);
        EXPECT_EQ(nettest::OpenPacketSockets(), 0);
        EXPECT_EQ(nettest::OpenDescriptors().size(), descriptors);
    });
}

// A thread that reads one socket after another, and keeps living after its last read while
// another thread closes that socket: each read comes from the socket asked for, and the closed
// socket's descriptors go at once, not when the reader next reads or ends.
TEST(RawSocket, AReaderThatMovesOnOrStopsHoldsNoClosedSocket) {
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        Start();
        UdpSink sink("127.0.0.1", kPort);
        UdpSender sender("127.0.0.1", kPort);
        const std::size_t descriptors = nettest::OpenDescriptors().size();
        const win::SOCKET first = Observing("127.0.0.1");
        const win::SOCKET second = Observing("127.0.0.1");
        // Both sockets take every packet of the interface.
        ASSERT_EQ(sender.Send(3, 64, 10), 3);

        std::atomic<int> step{0};
        std::vector<std::pair<char, std::uint32_t>> reads;
        Received afterClose;
        std::thread reader([&] {
            for (const win::SOCKET s : {first, second, first, second, first, second}) {
                const Received r = Receive(s);
                reads.emplace_back(s == first ? 'a' : 'b', r.Number());
            }
            step = 1;
            // Waits, alive, while the other thread closes the socket read last.
            while (step != 2) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            afterClose = Receive(second);
        });
        ASSERT_TRUE(nettest::WaitFor([&step] { return step == 1; }));
        EXPECT_EQ(reads, (std::vector<std::pair<char, std::uint32_t>>{
                             {'a', 10}, {'b', 10}, {'a', 11}, {'b', 11}, {'a', 12}, {'b', 12}}));
        EXPECT_EQ(win::closesocket(second), 0);
        EXPECT_EQ(win::closesocket(first), 0);
        EXPECT_EQ(nettest::OpenPacketSockets(), 0);
        EXPECT_EQ(nettest::OpenDescriptors().size(), descriptors);
        step = 2;
        reader.join();
        EXPECT_EQ(afterClose.result, win::SOCKET_ERROR);
        EXPECT_EQ(afterClose.error, win::WSAENOTSOCK);
    });
}

// The packet socket under the raw socket, drained either way.
class PacketSocketDraining : public testing::TestWithParam<win::packet::Draining> {};

// Capture(1, true) selects interface 1 (lo) and leaves out the copies of sent packets. All 4000
// packets come back in order with none dropped. Each one is 92 bytes, with its number at offset
// 28. The 500-byte packet is cut to the 100 bytes asked for and still counts as delivered, so the
// total is 4001.
TEST_P(PacketSocketDraining, DeliversEachPacketOnceCutsLongOnesAndCancels) {
    const win::packet::Draining draining = GetParam();
    Namespace ns;
    Namespace::RunIn(ns.name(), [draining] {
        using win::packet::ReadResult;
        int error = -1;
        const auto socket = win::packet::PacketSocket::Open(draining, &error);
        ASSERT_TRUE(socket) << error;
        EXPECT_EQ(socket->draining(), draining);
        UdpSink sink("127.0.0.1", kPort);
        UdpSender sender("127.0.0.1", kPort);
        ASSERT_EQ(socket->Capture(1, true), 0);  // lo

        // A burst far beyond a default receive buffer, with nobody reading.
        constexpr int kBurst = 4000;
        ASSERT_EQ(sender.Send(kBurst, 64, 0), kBurst);
        unsigned char buffer[1600];
        for (std::uint32_t n = 0; n < kBurst; ++n) {
            const ReadResult r = socket->Read(buffer, sizeof buffer);
            ASSERT_EQ(r.status, ReadResult::Packet) << n;
            ASSERT_EQ(r.copied, 92u);
            std::uint32_t number;
            std::memcpy(&number, buffer + 28, sizeof number);
            ASSERT_EQ(number, n);
            ASSERT_EQ(win::inet_ntoa(win::in_addr{r.source}), std::string("127.0.0.1"));
        }
        EXPECT_EQ(socket->Dropped(), 0u);

        ASSERT_EQ(sender.Send(1, 500, 1), 1);
        const ReadResult cut = socket->Read(buffer, 100);
        EXPECT_EQ(cut.status, ReadResult::Cut);
        EXPECT_EQ(cut.copied, 100u);
        EXPECT_EQ(cut.source, win::inet_addr("127.0.0.1"));
        EXPECT_EQ(socket->Delivered(), kBurst + 1u);

        // Without leaving out sent copies, loopback shows every packet twice.
        ASSERT_EQ(socket->Capture(1, false), 0);
        ASSERT_EQ(sender.Send(3, 64, 40), 3);
        std::vector<std::uint32_t> numbers;
        for (int i = 0; i < 6; ++i) {
            ASSERT_EQ(socket->Read(buffer, sizeof buffer).status, ReadResult::Packet);
            std::uint32_t number;
            std::memcpy(&number, buffer + 28, sizeof number);
            numbers.push_back(number);
        }
        EXPECT_EQ(numbers, (std::vector<std::uint32_t>{40, 40, 41, 41, 42, 42}));

        // The 50 ms delay lets the main thread block in Read before Cancel runs. The Read after
        // join shows that cancelling lasts.
        std::thread canceller([&socket] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            socket->Cancel();
        });
        EXPECT_EQ(socket->Read(buffer, sizeof buffer).status, ReadResult::Cancelled);
        canceller.join();
        EXPECT_EQ(socket->Read(buffer, sizeof buffer).status, ReadResult::Cancelled);
    });
}

// 400 packets with 30000-byte payloads overflow the buffer. The drop count is taken as settled
// once three polls in a row, 20 ms apart, see no change. Exactly the remaining packets can then be
// read, and delivered plus dropped must equal what was sent.
TEST_P(PacketSocketDraining, CountsWhatTheKernelDropsWhenTheBufferIsFull) {
    const win::packet::Draining draining = GetParam();
    Namespace ns;
    Namespace::RunIn(ns.name(), [draining] {
        using win::packet::ReadResult;
        int error = -1;
        const auto socket = win::packet::PacketSocket::Open(draining, &error);
        ASSERT_TRUE(socket) << error;
        UdpSink sink("127.0.0.1", kPort);
        UdpSender sender("127.0.0.1", kPort);
        ASSERT_EQ(socket->Capture(1, true), 0);
        // Large packets overflow the buffer quickly.
        constexpr int kSent = 400;
        ASSERT_EQ(sender.Send(kSent, 30000, 0), kSent);
        // Until the kernel has dealt with all of them.
        std::uint64_t dropped = socket->Dropped();
        for (int settled = 0; settled < 3;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const std::uint64_t now = socket->Dropped();
            settled = now == dropped ? settled + 1 : 0;
            dropped = now;
        }
        EXPECT_GT(dropped, 0u);
        std::vector<unsigned char> buffer(65536);
        for (std::uint64_t i = 0; i < kSent - dropped; ++i) {
            ASSERT_EQ(socket->Read(buffer.data(), buffer.size()).status, ReadResult::Packet) << i;
        }
        EXPECT_EQ(socket->Delivered() + socket->Dropped(), std::uint64_t{kSent});
    });
}

// Two packets are sent and one is read, so one packet is waiting. Of the three readers, one takes
// it and the others block. The test reads the first field of each thread's /proc syscall file and
// waits until two threads sit in poll before closing. Close must wake both blocked readers with
// Cancelled and release every descriptor opened since the baseline.
TEST_P(PacketSocketDraining, ClosingWakesReadersAndLetsGoOfTheDescriptors) {
    const win::packet::Draining draining = GetParam();
    Namespace ns;
    Namespace::RunIn(ns.name(), [draining] {
        using win::packet::ReadResult;
        UdpSink sink("127.0.0.1", kPort);
        UdpSender sender("127.0.0.1", kPort);
        const std::size_t descriptors = nettest::OpenDescriptors().size();
        int error = -1;
        auto socket = win::packet::PacketSocket::Open(draining, &error);
        ASSERT_TRUE(socket) << error;
        ASSERT_EQ(socket->Capture(1, true), 0);
        ASSERT_EQ(sender.Send(2, 64, 0), 2);
        unsigned char buffer[1600];
        ASSERT_EQ(socket->Read(buffer, sizeof buffer).status, ReadResult::Packet);

        // One packet is still waiting when the readers come; they take it or wait.
        std::vector<ReadResult::Status> statuses(3);
        std::vector<std::atomic<pid_t>> ids(3);
        std::vector<std::thread> readers;
        for (std::size_t i = 0; i < statuses.size(); ++i) {
            readers.emplace_back([&, i] {
                ids[i] = ::gettid();
                unsigned char own[1600];
                statuses[i] = socket->Read(own, sizeof own).status;
            });
        }
        const auto polling = [](pid_t thread) {
            std::ifstream syscall("/proc/self/task/" + std::to_string(thread) + "/syscall");
            long number = -1;
            return syscall >> number && number == SYS_poll;
        };
        ASSERT_TRUE(nettest::WaitFor([&] {
            int waiting = 0;
            for (std::atomic<pid_t>& id : ids) {
                waiting += id != 0 && polling(id) ? 1 : 0;
            }
            return waiting == 2;
        }));
        socket->Close();
        for (std::thread& reader : readers) {
            reader.join();
        }
        std::sort(statuses.begin(), statuses.end());
        EXPECT_EQ(statuses, (std::vector<ReadResult::Status>{
                                ReadResult::Packet, ReadResult::Cancelled, ReadResult::Cancelled}));
        EXPECT_EQ(nettest::OpenPacketSockets(), 0);
        EXPECT_EQ(nettest::OpenDescriptors().size(), descriptors);
        // The closed socket still answers, and does nothing more.
        EXPECT_EQ(socket->Read(buffer, sizeof buffer).status, ReadResult::Cancelled);
        EXPECT_EQ(socket->Capture(1, true), EBADF);
        EXPECT_EQ(socket->StopCapture(), EBADF);
        EXPECT_EQ(socket->Delivered(), 2u);
        EXPECT_EQ(socket->Dropped(), 0u);
        socket->Close();
        socket.reset();
        EXPECT_EQ(nettest::OpenDescriptors().size(), descriptors);
    });
}

// The suffix of each test name is "Ring" or "Copying", after the draining mode it runs with.
INSTANTIATE_TEST_SUITE_P(Both, PacketSocketDraining,
                         testing::Values(win::packet::Draining::Ring,
                                         win::packet::Draining::Copying),
                         [](const testing::TestParamInfo<win::packet::Draining>& param) {
                             return param.param == win::packet::Draining::Ring ? "Ring" : "Copying";
                         });

}  // namespace
