// The interface and address tables inside two network namespaces made for each test and
// joined by a veth pair: the namespaces carry no traffic but the test's own (IPv6 off, static
// neighbour entries), so counters must move by exactly the frames sent. The checks run in a
// forked child that enters the namespaces before it first uses the tables (their sockets stay
// in the namespace they were opened in); its failures are handed back to the test.
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "net/interfacetable.h"
#include "net/netfakes.h"
#include "net/trafficmeter.h"
#include "nettesting.h"
#include "platform/base/unicode.h"
#include "platform/iphlpapi/iphelper.h"

namespace {

using nettest::UdpSocket;
using win::DWORD;
using win::MIB_IFROW;
using win::ULONG;

// The veth pair between the namespaces.
constexpr char kVethA[] = "fwva";
constexpr char kVethB[] = "fwvb";
// The MACs are written as sysfs shows them; the veth row's six address bytes are checked against
// the same values.
constexpr char kMacA[] = "02:00:0a:c8:00:01";
constexpr char kMacB[] = "02:00:0a:c8:00:02";
constexpr char kAddressA[] = "10.200.0.1";
constexpr char kAddressB[] = "10.200.0.2";

// Bytes a UDP datagram of P payload bytes adds to a link: IPv4 and UDP headers, and on an
// Ethernet link its header too (veth pads nothing).
constexpr std::size_t kIpUdpHeaders = 28;
// Example: one datagram of 100 payload bytes is 100 + 28 + 14 = 142 bytes on the veth, and 128 on
// loopback, where no Ethernet header is counted.
constexpr std::size_t kEthernetHeader = 14;

// Reads wszName up to its first zero unit, so every row's name must end with one.
std::string NameOf(const MIB_IFROW& row) {
    return win::text::ToUtf8(std::u16string(row.wszName));
}

// Reads bDescr up to its first zero byte.
std::string DescriptionOf(const MIB_IFROW& row) {
    return reinterpret_cast<const char*>(row.bDescr);
}

// The interface table, sorted, as rows; a failure of the calls fails the test.
std::vector<MIB_IFROW> TableRows() {
    // A null table asks only for the size. Any answer other than ERROR_INSUFFICIENT_BUFFER ends
    // the fetch with no rows, so later checks fail on the missing rows.
    ULONG size = 0;
    const DWORD query = win::GetIfTable(nullptr, &size, win::TRUE);
    EXPECT_EQ(query, DWORD(win::ERROR_INSUFFICIENT_BUFFER)) << "size query";
    if (query != DWORD(win::ERROR_INSUFFICIENT_BUFFER)) {
        return {};
    }
    std::vector<unsigned char> bytes(size);
    const DWORD read =
        win::GetIfTable(reinterpret_cast<win::MIB_IFTABLE*>(bytes.data()), &size, win::TRUE);
    EXPECT_EQ(read, DWORD(win::ERROR_SUCCESS)) << "GetIfTable";
    if (read != DWORD(win::ERROR_SUCCESS)) {
        return {};
    }
    DWORD count = 0;
    // The first four bytes are the row count; the rows follow with no padding, so row i starts at
    // 4 + i * sizeof(MIB_IFROW).
    std::memcpy(&count, bytes.data(), 4);
    std::vector<MIB_IFROW> rows(count);
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(&rows[i], bytes.data() + 4 + i * sizeof(MIB_IFROW), sizeof(MIB_IFROW));
    }
    // The interface count must equal the rows in the table, so both calls must see the same set of
    // interfaces.
    DWORD interfaces = 0;
    EXPECT_EQ(win::GetNumberOfInterfaces(&interfaces), DWORD(win::ERROR_SUCCESS))
        << "GetNumberOfInterfaces";
    EXPECT_EQ(interfaces, count) << "GetNumberOfInterfaces against the table";
    return rows;
}

// Returns a pointer into rows, valid only while that vector lives, or null when no row has that
// name.
const MIB_IFROW* Named(const std::vector<MIB_IFROW>& rows, const std::string& name) {
    for (const MIB_IFROW& row : rows) {
        if (NameOf(row) == name) {
            return &row;
        }
    }
    return nullptr;
}

// The row of that name; a missing row fails the test and reads as all zeros.
MIB_IFROW RowNamed(const std::vector<MIB_IFROW>& rows, const std::string& name) {
    const MIB_IFROW* row = Named(rows, name);
    if (row == nullptr) {
        ADD_FAILURE() << "no row for " << name;
        // An all-zero row still lets the counter differences be computed, so a missing row gives
        // one failure and the test goes on.
        return MIB_IFROW{};
    }
    return *row;
}

std::vector<DWORD> Indexes(const std::vector<MIB_IFROW>& rows) {
    std::vector<DWORD> indexes;
    for (const MIB_IFROW& row : rows) {
        indexes.push_back(row.dwIndex);
    }
    return indexes;
}

// Turns the indexes into a comma list such as 1,4, so a mismatch prints both sequences in full,
// order included.
std::string Joined(const std::vector<DWORD>& values) {
    std::string text;
    for (const DWORD value : values) {
        text += (text.empty() ? "" : ",") + std::to_string(value);
    }
    return text;
}

// Namespace a holds the veth fwva 10.200.0.1/30, namespace b its peer fwvb 10.200.0.2/30.
class NetworkNamespaces : public nettest::VethPairTest {
protected:
    // Each end is given by its name, its MAC and its IPv4 address, in that order.
    NetworkNamespaces() : VethPairTest({kVethA, kMacA, kAddressA}, {kVethB, kMacB, kAddressB}) {}
};

struct Traffic {
    // payload is the UDP payload of each datagram; count is how many datagrams one round sends.
    std::size_t payload;
    int count;
};

// Small, ordinary and MTU-sized datagrams.
constexpr Traffic kTraffic[] = {{1, 5}, {100, 10}, {1472, 3}};

// Appended to the failure messages; for the first round it gives " (5 x 1 bytes)".
std::string SizeOf(const Traffic& traffic) {
    return " (" + std::to_string(traffic.count) + " x " + std::to_string(traffic.payload) +
           " bytes)";
}

TEST_F(NetworkNamespaces, VethCountersMoveByTheFramesSent) {
    // Every check runs in namespace a. The peer socket is given b() and binds kAddressB, which
    // exists only in namespace b.
    RunInA([&] {
        UdpSocket peer(kAddressB, 7001, b());
        UdpSocket local(kAddressA, 7000);
        ASSERT_TRUE(peer.bound() && local.bound()) << "bind the sockets";

        const std::vector<MIB_IFROW> first = TableRows();
        // Namespace a holds only lo and the veth, so the sorted table must list exactly lo's index
        // and then the veth's.
        EXPECT_EQ(Joined(Indexes(first)), Joined({if_nametoindex("lo"), if_nametoindex(kVethA)}))
            << "rows of namespace a";
        const MIB_IFROW* veth = Named(first, kVethA);
        ASSERT_NE(veth, nullptr) << "a row for the veth";
        EXPECT_EQ(veth->dwType, win::MIB_IF_TYPE_ETHERNET) << "veth type";
        EXPECT_EQ(veth->dwMtu, 1500u) << "veth MTU";
        EXPECT_EQ(DescriptionOf(*veth), std::string(kVethA) + " - veth") << "veth description";
        // veth claims 10 Gb/s, beyond what 32 bits hold.
        EXPECT_EQ(veth->dwSpeed, 4294967295u) << "veth speed";
        EXPECT_EQ(veth->dwPhysAddrLen, 6u) << "veth address length";
        // The bytes of kMacA.
        const unsigned char mac[6] = {0x02, 0x00, 0x0a, 0xc8, 0x00, 0x01};
        EXPECT_EQ(std::memcmp(veth->bPhysAddr, mac, 6), 0) << "veth address";
        EXPECT_EQ(veth->dwAdminStatus, win::MIB_IF_ADMIN_STATUS_UP) << "veth admin status";
        EXPECT_EQ(veth->dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL) << "veth status";

        for (const Traffic& traffic : kTraffic) {
            const std::string size = SizeOf(traffic);
            // Example: 10 datagrams of 100 bytes make 10 * (100 + 28 + 14) = 1420 bytes on the
            // veth.
            const DWORD frames =
                DWORD(traffic.count * (traffic.payload + kIpUdpHeaders + kEthernetHeader));

            // The row is read fresh before each round and again after it, so each difference
            // covers only that round's frames.
            const MIB_IFROW before = RowNamed(TableRows(), kVethA);
            EXPECT_TRUE(local.SendTo(kAddressB, 7001, traffic.count, traffic.payload) &&
                        peer.Receive(traffic.count, traffic.payload))
                << "send to namespace b" << size;
            const MIB_IFROW sent = RowNamed(TableRows(), kVethA);
            // DWORD subtraction wraps modulo 2^32, so the difference is right even if the counter
            // wrapped between the two readings.
            EXPECT_EQ(sent.dwOutOctets - before.dwOutOctets, frames) << "bytes sent" << size;
            // Anything received while a sends would be traffic other than the test's own.
            EXPECT_EQ(sent.dwInOctets - before.dwInOctets, 0u) << "bytes received while sending";
            // 1472 + 28 = 1500, the veth's MTU, so even the largest round sends one frame per
            // datagram and packets equal datagrams.
            EXPECT_EQ(sent.dwOutUcastPkts - before.dwOutUcastPkts, DWORD(traffic.count))
                << "packets sent" << size;

            // The same datagrams sent back the other way must show on fwva as received, not as
            // sent.
            EXPECT_TRUE(peer.SendTo(kAddressA, 7000, traffic.count, traffic.payload) &&
                        local.Receive(traffic.count, traffic.payload))
                << "send from namespace b" << size;
            const MIB_IFROW received = RowNamed(TableRows(), kVethA);
            // The differences are taken against the row read after sending, not against the one
            // read before it.
            EXPECT_EQ(received.dwInOctets - sent.dwInOctets, frames) << "bytes received" << size;
            EXPECT_EQ(received.dwOutOctets - sent.dwOutOctets, 0u) << "bytes sent while receiving";
            EXPECT_EQ(received.dwInUcastPkts - sent.dwInUcastPkts, DWORD(traffic.count))
                << "packets received" << size;
        }
    });
}

// The traffic meter over the real table: one tick after a known burst gives exactly the bytes
// on the wire divided by the interface's divisor.
TEST_F(NetworkNamespaces, MeterRatesAreTheFramesSentOverTheDivisor) {
    RunInA([&] {
        UdpSocket peer(kAddressB, 7011, b());
        UdpSocket local(kAddressA, 7010);
        ASSERT_TRUE(peer.bound() && local.bound()) << "bind the sockets";
        nettest::MeasuredConsole c;
        // Loopback is left out of the list, so the veth is its only line.
        ASSERT_TRUE(c.interfaces.LoadInterfaceList()) << "load the list";
        ASSERT_EQ(c.list.lines.size(), std::size_t{1}) << "one adapter line";
        // rfind at position 0 checks that the line starts with a space, the veth's name and " -
        // veth ".
        EXPECT_EQ(c.list.lines[0].rfind(std::string(" ") + kVethA + " - veth ", 0), 0u)
            << "the veth's line: " << c.list.lines[0];
        c.interfaces.RefreshTable();
        const auto row = c.interfaces.SelectedRow();
        ASSERT_TRUE(row.has_value()) << "the selected row";
        // The baseline is the row read just now, so the next tick measures only the burst.
        c.meter.ResetBaseline(*row);
        // Example: the veth's 4294967295 shifted right by 13 gives 524287. max keeps the divisor
        // at least 1, so a link with no speed does not divide by zero.
        const DWORD divisor = std::max<DWORD>(row->dwSpeed >> 13, 1);

        constexpr std::size_t kPayload = 1400;
        constexpr int kCount = 2000;
        // 2000 * (1400 + 28 + 14) = 2,884,000 bytes, and 2,884,000 / 524287 = 5 in integer
        // division.
        const DWORD frames = DWORD(kCount * (kPayload + kIpUdpHeaders + kEthernetHeader));
        // What the peer cannot take in is dropped there; the frames have left this end.
        EXPECT_TRUE(local.SendTo(kAddressB, 7011, kCount, kPayload)) << "send the burst";
        // The tick comes right after the burst, and nothing else moves the veth's counters, so its
        // one sample must be exact.
        c.meter.OnMeterTick();
        ASSERT_EQ(c.histogram.samples.size(), std::size_t{1}) << "one sample";
        // A rate of 1 could not be told apart from the meter's least rate.
        EXPECT_GT(frames / divisor, 1u) << "a burst large enough to show";
        EXPECT_EQ(c.histogram.samples[0].second, frames / divisor) << "send rate";
        // Nothing came in: the least rate the meter shows.
        EXPECT_EQ(c.histogram.samples[0].first, 1u) << "receive rate";
    });
}

TEST_F(NetworkNamespaces, LoopbackCountersMoveByTheDatagramsSent) {
    RunInA([&] {
        UdpSocket receiver("127.0.0.1", 7002);
        // Port 0 leaves the sender's port to the system.
        UdpSocket sender("127.0.0.1", 0);
        ASSERT_TRUE(receiver.bound() && sender.bound()) << "bind the sockets";
        const std::vector<MIB_IFROW> first = TableRows();
        const MIB_IFROW* loopback = Named(first, "lo");
        ASSERT_NE(loopback, nullptr) << "a row for lo";
        EXPECT_EQ(loopback->dwType, win::MIB_IF_TYPE_LOOPBACK) << "loopback type";
        EXPECT_EQ(DescriptionOf(*loopback), std::string("lo - Software Loopback Interface"))
            << "loopback description";
        // Loopback reports no speed, unlike a veth that is up.
        EXPECT_EQ(loopback->dwSpeed, 0u) << "loopback speed";
        EXPECT_EQ(loopback->dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL) << "loopback status";

        for (const Traffic& traffic : kTraffic) {
            const std::string size = SizeOf(traffic);
            // No Ethernet header is counted on loopback. Example: 5 datagrams of 1 byte count 5 *
            // (1 + 28) = 145 bytes.
            const DWORD datagrams = DWORD(traffic.count * (traffic.payload + kIpUdpHeaders));
            const MIB_IFROW before = RowNamed(TableRows(), "lo");
            EXPECT_TRUE(sender.SendTo("127.0.0.1", 7002, traffic.count, traffic.payload) &&
                        receiver.Receive(traffic.count, traffic.payload))
                << "send over loopback" << size;
            const MIB_IFROW after = RowNamed(TableRows(), "lo");
            EXPECT_EQ(after.dwOutOctets - before.dwOutOctets, datagrams) << "bytes sent" << size;
            // On loopback each datagram is counted both as sent and as received on the same row.
            EXPECT_EQ(after.dwInOctets - before.dwInOctets, datagrams) << "bytes received" << size;
        }
    });
}

TEST_F(NetworkNamespaces, LinkChangesShowAtTheNextRefresh) {
    RunInA([&] {
        // Refreshes with nothing changed read only the counters: the changes below must still
        // show in the very next table. ip runs in this child's namespace.
        TableRows();
        TableRows();
        // The MTU is changed behind the table's back, between two reads of the table.
        EXPECT_TRUE(nettest::Ip({"link", "set", kVethA, "mtu", "1400"})) << "set the MTU";
        const MIB_IFROW* row = nullptr;
        const std::vector<MIB_IFROW> smaller = TableRows();
        row = Named(smaller, kVethA);
        EXPECT_NE(row, nullptr) << "a row for the veth";
        if (row != nullptr) {
            EXPECT_EQ(row->dwMtu, 1400u) << "MTU after the change";
        }
        EXPECT_TRUE(nettest::Ip({"link", "set", kVethA, "down"})) << "take the veth down";
        const std::vector<MIB_IFROW> down = TableRows();
        row = Named(down, kVethA);
        EXPECT_NE(row, nullptr) << "a row for the veth";
        if (row != nullptr) {
            EXPECT_EQ(row->dwAdminStatus, win::MIB_IF_ADMIN_STATUS_DOWN) << "admin status down";
            // A link that has been taken down must also read as not operational.
            EXPECT_EQ(row->dwOperStatus, win::MIB_IF_OPER_STATUS_NON_OPERATIONAL) << "status down";
        }
        // The veth must be up again before the table is read, so the operational status and the
        // speed are settled.
        EXPECT_TRUE(nettest::Ip({"link", "set", kVethA, "up"}) && nettest::WaitUntilUp(a(), kVethA))
            << "bring the veth up again";
        const std::vector<MIB_IFROW> up = TableRows();
        row = Named(up, kVethA);
        EXPECT_NE(row, nullptr) << "a row for the veth";
        if (row != nullptr) {
            EXPECT_EQ(row->dwAdminStatus, win::MIB_IF_ADMIN_STATUS_UP) << "admin status up";
            EXPECT_EQ(row->dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL) << "status up";
            // The speed must again be the saturated 32-bit value once the link is back up.
            EXPECT_EQ(row->dwSpeed, 4294967295u) << "speed once up again";
        }
        // Changing a link keeps its row: the same indexes, in the same order, before and after.
        EXPECT_EQ(Joined(Indexes(up)), Joined(Indexes(smaller))) << "rows through the changes";
    });
}

TEST_F(NetworkNamespaces, AddressTableIsTheNamespacesAddresses) {
    RunInA([&] {
        const auto text = [](DWORD address) {
            char buffer[INET_ADDRSTRLEN];
            // The table's addresses are in network byte order, as in_addr holds them, so inet_ntop
            // prints them without conversion.
            in_addr value{address};
            return std::string(::inet_ntop(AF_INET, &value, buffer, sizeof buffer));
        };
        for (const win::BOOL order : {win::FALSE, win::TRUE}) {
            const std::string label = order == win::TRUE ? " (sorted)" : " (unsorted)";
            ULONG size = 0;
            EXPECT_EQ(win::GetIpAddrTable(nullptr, &size, order),
                      DWORD(win::ERROR_INSUFFICIENT_BUFFER))
                << "size query" << label;
            // Two addresses, lo's and the veth's, each a 24-byte row after the 4-byte count, make
            // 52 bytes.
            ASSERT_EQ(size, 4u + 2 * 24) << "size" << label;
            std::vector<unsigned char> bytes(size);
            EXPECT_EQ(win::GetIpAddrTable(reinterpret_cast<win::MIB_IPADDRTABLE*>(bytes.data()),
                                          &size, order),
                      DWORD(win::ERROR_SUCCESS))
                << "GetIpAddrTable" << label;
            win::MIB_IPADDRROW rows[2];
            std::memcpy(rows, bytes.data() + 4, sizeof rows);
            const win::MIB_IPADDRROW& loopback = rows[order == win::TRUE ? 1 : 0];
            const win::MIB_IPADDRROW& veth = rows[order == win::TRUE ? 0 : 1];
            EXPECT_EQ(text(loopback.dwAddr), std::string("127.0.0.1")) << "loopback" << label;
            EXPECT_EQ(text(loopback.dwMask), std::string("255.0.0.0")) << "loopback mask";
            EXPECT_EQ(text(loopback.dwBCastAddr), std::string("127.255.255.255"))
                << "loopback broadcast";
            EXPECT_EQ(loopback.dwIndex, if_nametoindex("lo")) << "loopback index";
            EXPECT_EQ(text(veth.dwAddr), std::string(kAddressA)) << "veth address" << label;
            EXPECT_EQ(text(veth.dwMask), std::string("255.255.255.252")) << "veth mask";
            EXPECT_EQ(text(veth.dwBCastAddr), std::string("10.200.0.3")) << "veth broadcast";
            EXPECT_EQ(veth.dwIndex, if_nametoindex(kVethA)) << "veth index";
            EXPECT_EQ(veth.wType, win::MIB_IPADDR_PRIMARY) << "veth address type";
        }
    });
}

TEST_F(NetworkNamespaces, InterfacesComingAndGoingLeaveTheOtherRowsInPlace) {
    RunInA([&] {
        // Bound to any address in namespace b, so this one socket receives over the second pair as
        // well.
        UdpSocket peer("0.0.0.0", 7003, b());
        const std::vector<MIB_IFROW> before = TableRows();
        // Only lo and fwva exist before the second pair is added.
        ASSERT_EQ(before.size(), 2u) << "rows before";

        // A second veth pair, added while the table is open, carries some traffic.
        ASSERT_TRUE(nettest::AddVethPair(a(), {"fwhot", "02:00:0a:c8:01:01", "10.200.1.1"}, b(),
                                         {"fwhotb", "02:00:0a:c8:01:02", "10.200.1.2"}))
            << "add the veth pair fwhot";
        const DWORD hotIndex = if_nametoindex("fwhot");
        UdpSocket local("10.200.1.1", 0);
        EXPECT_TRUE(local.SendTo("10.200.1.2", 7003, 4, 200) && peer.Receive(4, 200))
            << "send over fwhot";
        const std::vector<MIB_IFROW> added = TableRows();
        ASSERT_EQ(added.size(), 3u) << "rows after adding fwhot";
        // The new interface's row comes after the rows that were already there.
        EXPECT_EQ(Joined(Indexes(added)), Joined({before[0].dwIndex, before[1].dwIndex, hotIndex}))
            << "rows after adding fwhot";
        EXPECT_EQ(NameOf(added[2]), std::string("fwhot")) << "new row's name";
        EXPECT_EQ(DescriptionOf(added[2]), std::string("fwhot - veth")) << "new row's description";
        // 4 * (200 + 28 + 14) = 968 bytes have been sent over fwhot since it was made.
        EXPECT_EQ(added[2].dwOutOctets, DWORD(4 * (200 + kIpUdpHeaders + kEthernetHeader)))
            << "new row's bytes sent";

        // Deleted, it keeps its row and its counters, and is no longer operational.
        EXPECT_TRUE(nettest::Ip({"link", "del", "fwhot"})) << "delete fwhot";
        const std::vector<MIB_IFROW> deleted = TableRows();
        ASSERT_EQ(deleted.size(), 3u) << "rows after deleting fwhot";
        // Deleting the interface removes no row, so the index list is unchanged.
        EXPECT_EQ(Joined(Indexes(deleted)), Joined(Indexes(added))) << "rows after deleting";
        EXPECT_EQ(NameOf(deleted[2]), std::string("fwhot")) << "deleted row's name";
        EXPECT_EQ(deleted[2].dwOutOctets, added[2].dwOutOctets) << "deleted row's bytes sent";
        EXPECT_EQ(deleted[2].dwInOctets, added[2].dwInOctets) << "deleted row's bytes received";
        EXPECT_EQ(deleted[2].dwOperStatus, win::MIB_IF_OPER_STATUS_NON_OPERATIONAL)
            << "deleted row's status";
        EXPECT_EQ(deleted[1].dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL)
            << "the other veth's status";

        // Later interfaces come after all rows there are, whatever their index.
        EXPECT_TRUE(nettest::Ip({"link", "add", "fwhigh", "index", "60", "type", "veth", "peer",
                                 "name", "fwhighb", "netns", b()}))
            << "add fwhigh";
        const std::vector<MIB_IFROW> high = TableRows();
        EXPECT_TRUE(nettest::Ip({"link", "add", "fwlow", "index", "50", "type", "veth", "peer",
                                 "name", "fwlowb", "netns", b()}))
            << "add fwlow";
        const std::vector<MIB_IFROW> low = TableRows();
        std::vector<DWORD> expected = Indexes(added);
        expected.push_back(60);
        EXPECT_EQ(Joined(Indexes(high)), Joined(expected)) << "rows after adding fwhigh";
        expected.push_back(50);
        EXPECT_EQ(Joined(Indexes(low)), Joined(expected)) << "rows after adding fwlow";
        // The checks below index into low, so they run only when it has the five rows expected.
        if (low.size() == 5) {
            EXPECT_EQ(NameOf(low[4]), std::string("fwlow")) << "last row's name";
            EXPECT_EQ(low[2].dwOutOctets, added[2].dwOutOctets) << "deleted row still frozen";
            // A veth made with ip link add starts down, and nothing here brings fwlow up.
            EXPECT_EQ(low[4].dwAdminStatus, win::MIB_IF_ADMIN_STATUS_DOWN) << "fwlow admin status";
            EXPECT_EQ(low[4].dwOperStatus, win::MIB_IF_OPER_STATUS_NON_OPERATIONAL)
                << "fwlow status";
        }
    });
}

}  // namespace
