// The interface table over links as users have them, in network namespaces made for each test:
// the speeds of links that take theirs from the devices they stand on or from the default, the
// kernel's pseudo-devices left out, an interface that is created anew under its name taking its
// row back, no wireless question for links that are not wireless, and the memory the program's
// table buffer takes with many interfaces. The checks run in forked children that have joined
// the namespaces, since the table's sockets stay in the namespace they were opened in.
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/if_tun.h>
#include <linux/netlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "net/interfacetable.h"
#include "net/netfakes.h"
#include "net/trafficmeter.h"
#include "nettesting.h"
#include "platform/base/unicode.h"
#include "platform/iphlpapi/iphelper.h"

namespace {

using nettest::Ip;
using nettest::Namespace;
using nettest::VethPair;
using win::DWORD;
using win::MIB_IFROW;
using win::ULONG;

// Bytes a UDP datagram of P payload bytes adds to an Ethernet link: its, IPv4's and UDP's
// headers.
constexpr std::size_t kFrameOverhead = 14 + 20 + 8;

std::string NameOf(const MIB_IFROW& row) {
    return win::text::ToUtf8(std::u16string(row.wszName));
}

std::vector<MIB_IFROW> TableRows() {
    ULONG size = 0;
    EXPECT_EQ(win::GetIfTable(nullptr, &size, win::TRUE), DWORD(win::ERROR_INSUFFICIENT_BUFFER));
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(win::GetIfTable(reinterpret_cast<win::MIB_IFTABLE*>(bytes.data()), &size, win::TRUE),
              DWORD(win::ERROR_SUCCESS));
    DWORD count = 0;
    std::memcpy(&count, bytes.data(), 4);
    std::vector<MIB_IFROW> rows(count);
    for (DWORD i = 0; i < count; ++i) {
        std::memcpy(&rows[i], bytes.data() + 4 + i * sizeof(MIB_IFROW), sizeof(MIB_IFROW));
    }
    return rows;
}

// The position of the row of that name, or -1.
int PositionOf(const std::vector<MIB_IFROW>& rows, const std::string& name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (NameOf(rows[i]) == name) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::set<std::string> Names(const std::vector<MIB_IFROW>& rows) {
    std::set<std::string> names;
    for (const MIB_IFROW& row : rows) {
        names.insert(NameOf(row));
    }
    return names;
}

// A tap device of this process, attached for as long as the object lives, so that it has a
// carrier once it is up.
class Tap {
public:
    explicit Tap(const std::string& name) {
        m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC);
        ifreq request{};
        request.ifr_flags = IFF_TAP | IFF_NO_PI;
        std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
        m_ok = m_fd >= 0 && ::ioctl(m_fd, TUNSETIFF, &request) == 0;
    }
    ~Tap() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Tap(const Tap&) = delete;
    Tap& operator=(const Tap&) = delete;
    bool ok() const { return m_ok; }

private:
    int m_fd = -1;
    bool m_ok = false;
};

// Sets the speed a link's driver reports, in Mb/s, as the ethtool program does.
bool SetDriverSpeed(const std::string& name, std::uint32_t megabits) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ethtool_cmd command{};
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&command);
    command.cmd = ETHTOOL_GSET;
    bool set = ::ioctl(fd, SIOCETHTOOL, &request) == 0;
    if (set) {
        command.cmd = ETHTOOL_SSET;
        ethtool_cmd_speed_set(&command, megabits);
        command.duplex = DUPLEX_FULL;
        set = ::ioctl(fd, SIOCETHTOOL, &request) == 0;
    }
    ::close(fd);
    return set;
}

// The speed a link's driver reports in Mb/s, asked with the older settings call.
bool DriverSpeed(const std::string& name, std::uint32_t& megabits) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ethtool_cmd command{};
    command.cmd = ETHTOOL_GSET;
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&command);
    const bool asked = ::ioctl(fd, SIOCETHTOOL, &request) == 0;
    ::close(fd);
    megabits = ethtool_cmd_speed(&command);
    return asked;
}

// Whether the link is up with a carrier, as the kernel of the current namespace says.
bool Running(const std::string& name) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, name.c_str(), IFNAMSIZ - 1);
    const bool running = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                         (request.ifr_flags & (IFF_UP | IFF_RUNNING)) == (IFF_UP | IFF_RUNNING);
    ::close(fd);
    return running;
}

// The inodes of the sockets of a netlink protocol that this process has open.
int OpenNetlinkSockets(int protocol) {
    std::set<std::string> inodes;
    std::ifstream table("/proc/self/net/netlink");
    std::string line;
    std::getline(table, line);  // sk Eth Pid Groups Rmem Wmem Dump Locks Drops Inode
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string sk, inode;
        int eth = -1;
        fields >> sk >> eth;
        for (std::string field; fields >> field;) {
            inode = field;
        }
        if (eth == protocol) {
            inodes.insert("socket:[" + inode + "]");
        }
    }
    int count = 0;
    for (const std::string& target : nettest::OpenDescriptors()) {
        count += inodes.count(target) != 0 ? 1 : 0;
    }
    return count;
}

// --- Speeds ------------------------------------------------------------------------------------

TEST(LinkSpeeds, ComeFromTheDriverTheLowerDevicesOrTheDefault) {
    NETTEST_REQUIRE_NAMESPACES();
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        // A bridge has no speed of its own: its fastest working port's (a tap told to be a
        // 100 Mb/s link, and a port that is down). A macvlan on the bridge has the bridge's. A
        // tun device reports its own. A vxlan that is up tells none: the default.
        Tap port("fwtap");
        Tap idle("fwidle");
        ASSERT_TRUE(port.ok() && idle.ok());
        ASSERT_TRUE(SetDriverSpeed("fwtap", 100));
        ASSERT_TRUE(SetDriverSpeed("fwidle", 10000));
        ASSERT_TRUE(Ip({"link", "add", "fwbr", "type", "bridge"}));
        ASSERT_TRUE(Ip({"link", "set", "fwtap", "master", "fwbr"}));
        ASSERT_TRUE(Ip({"link", "set", "fwidle", "master", "fwbr"}));
        ASSERT_TRUE(Ip({"link", "add", "fwmv", "link", "fwbr", "type", "macvlan"}));
        ASSERT_TRUE(Ip({"link", "add", "fwempty", "type", "bridge"}));
        ASSERT_TRUE(Ip({"tuntap", "add", "fwtun", "mode", "tun"}));
        ASSERT_TRUE(Ip({"link", "add", "fwvx", "type", "vxlan", "id", "42", "dstport", "4789"}));
        for (const char* link : {"fwtap", "fwbr", "fwmv", "fwempty", "fwtun", "fwvx"}) {
            ASSERT_TRUE(Ip({"link", "set", link, "up"}));
        }
        for (const char* link : {"fwtap", "fwbr", "fwmv", "fwvx"}) {
            ASSERT_TRUE(nettest::WaitFor([link] { return Running(link); })) << link;
        }

        // What the tun driver says of itself, asked the older way.
        std::uint32_t tunMegabits = 0;
        ASSERT_TRUE(DriverSpeed("fwtun", tunMegabits));
        const DWORD tunSpeed =
            DWORD(std::min<std::uint64_t>(std::uint64_t{tunMegabits} * 1'000'000, 4294967295u));

        // A link that is up and has no speed from anywhere has the default; one that is not
        // has none. Whether a bridge without working ports counts as up is the kernel's call.
        constexpr DWORD kUnknown = 1;
        struct Expected {
            const char* name;
            DWORD speed;
        };
        const Expected expected[] = {
            {"fwtap", 100'000'000},  {"fwidle", 4294967295u},
            {"fwbr", 100'000'000},   {"fwmv", 100'000'000},
            {"fwempty", kUnknown},   {"fwtun", tunSpeed},
            {"fwvx", 1'000'000'000}, {"lo", 0},
        };
        const auto speedOf = [](const std::vector<MIB_IFROW>& rows, const char* name, DWORD speed) {
            const int at = PositionOf(rows, name);
            ASSERT_GE(at, 0) << name;
            const MIB_IFROW& row = rows[static_cast<std::size_t>(at)];
            const bool up = row.dwOperStatus == win::MIB_IF_OPER_STATUS_OPERATIONAL;
            EXPECT_EQ(row.dwSpeed, speed != kUnknown ? speed
                                   : up              ? 1'000'000'000u
                                                     : 0u)
                << name << (up ? " (up)" : " (not up)");
        };
        const std::vector<MIB_IFROW> rows = TableRows();
        for (const Expected& e : expected) {
            speedOf(rows, e.name, e.speed);
        }
        EXPECT_EQ(rows[static_cast<std::size_t>(PositionOf(rows, "fwidle"))].dwOperStatus,
                  win::MIB_IF_OPER_STATUS_NON_OPERATIONAL);

        // The bridge follows its ports: with the 100 Mb/s port down, no port works.
        ASSERT_TRUE(Ip({"link", "set", "fwtap", "down"}));
        speedOf(TableRows(), "fwbr", kUnknown);
        speedOf(TableRows(), "fwmv", kUnknown);

        // Links that are not wireless are never asked about by the wireless layer.
        EXPECT_EQ(OpenNetlinkSockets(NETLINK_GENERIC), 0);
    });
}

// --- Pseudo-devices ----------------------------------------------------------------------------

TEST(PseudoDevices, TrafficShapingHelpersAreNotListed) {
    NETTEST_REQUIRE_NAMESPACES();
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        ASSERT_TRUE(Ip({"link", "add", "fwifb", "type", "ifb"}));
        ASSERT_TRUE(Ip({"link", "add", "fwbr", "type", "bridge"}));
        const std::vector<MIB_IFROW> before = TableRows();
        EXPECT_EQ(Names(before), (std::set<std::string>{"lo", "fwbr"}));
        DWORD count = 0;
        EXPECT_EQ(win::GetNumberOfInterfaces(&count), DWORD(win::ERROR_SUCCESS));
        EXPECT_EQ(count, before.size());
        // One added later is left out as well, and the counters-only refreshes that follow
        // still find every listed row.
        ASSERT_TRUE(Ip({"link", "add", "ifb7", "type", "ifb"}));
        ASSERT_TRUE(Ip({"link", "set", "ifb7", "up"}));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Names(TableRows()), (std::set<std::string>{"lo", "fwbr"}));
        }
    });
}

TEST(PseudoDevices, FallbackTunnelsAreNotListed) {
    NETTEST_REQUIRE_NAMESPACES();
    Namespace ns;
    // Making a tunnel loads its module, which makes the fallback device in every namespace.
    const struct {
        const char* kind;
        const char* fallback;
    } tunnels[] = {{"gre", "gre0"}, {"ipip", "tunl0"}, {"sit", "sit0"}, {"vti", "ip_vti0"}};
    std::set<std::string> made;
    std::set<std::string> fallbacks;
    for (const auto& tunnel : tunnels) {
        const std::string name = std::string("fw") + tunnel.kind;
        if (nettest::Run({"ip", "-n", ns.name(), "link", "add", name, "type", tunnel.kind, "remote",
                          "10.9.9.9", "local", "10.9.9.1"}) == 0 &&
            nettest::Run({"ip", "-n", ns.name(), "link", "show", tunnel.fallback}) == 0) {
            made.insert(name);
            fallbacks.insert(tunnel.fallback);
        }
    }
    if (fallbacks.empty()) {
        GTEST_SKIP() << "this kernel has no tunnel modules to make fallback devices";
    }
    Namespace::RunIn(ns.name(), [&] {
        const std::set<std::string> names = Names(TableRows());
        for (const std::string& fallback : fallbacks) {
            EXPECT_EQ(names.count(fallback), 0u) << fallback;
        }
        for (const std::string& tunnel : made) {
            EXPECT_EQ(names.count(tunnel), 1u) << tunnel;
        }
    });
}

// --- Rows by name ------------------------------------------------------------------------------

class RowsByName : public nettest::VethPairTest {};

TEST_F(RowsByName, AnInterfaceCreatedAnewTakesItsRowBackAndItsCountersGoOn) {
    RunInA([&] {
        constexpr int kPort = 9200;
        constexpr std::size_t kPayload = 1400;
        constexpr int kCount = 4000;
        constexpr DWORD kBytes = DWORD(kCount * (kPayload + kFrameOverhead));
        nettest::UdpSink sink(VethPair::kAddressA, kPort);
        ASSERT_TRUE(sink.bound());

        nettest::MeasuredConsole c;
        ASSERT_TRUE(c.interfaces.LoadInterfaceList());
        ASSERT_EQ(c.list.lines.size(), 1u);  // fwa; loopback is not listed
        c.interfaces.RefreshTable();
        c.meter.ResetBaseline(c.interfaces.SelectedRow().value());
        const DWORD divisor = std::max<DWORD>(c.interfaces.SelectedRow()->dwSpeed >> 13, 1);
        const auto send = [&] {
            nettest::UdpSender toA(VethPair::kAddressA, kPort, b());
            ASSERT_EQ(toA.Send(kCount, kPayload), kCount);
        };

        const std::vector<MIB_IFROW> first = TableRows();
        const int position = PositionOf(first, "fwa");
        ASSERT_GE(position, 0);
        const auto at = static_cast<std::size_t>(position);
        send();
        c.meter.OnMeterTick();
        const MIB_IFROW sent = TableRows()[at];
        EXPECT_EQ(sent.dwInOctets - first[at].dwInOctets, kBytes);

        // Gone: the row stays, frozen.
        ASSERT_TRUE(Ip({"link", "del", "fwa"}));
        const std::vector<MIB_IFROW> gone = TableRows();
        ASSERT_EQ(gone.size(), first.size());
        EXPECT_EQ(NameOf(gone[at]), "fwa");
        EXPECT_EQ(gone[at].dwOperStatus, win::MIB_IF_OPER_STATUS_NON_OPERATIONAL);
        EXPECT_EQ(gone[at].dwInOctets, sent.dwInOctets);
        c.meter.OnMeterTick();

        // Back under its name with a new index: the same row, counting on from where it
        // stood.
        // Deleting fwa deleted its peer too; the pair is made again under the same names.
        ASSERT_TRUE(nettest::AddVethPair(a(), pair().endA(), b(), pair().endB()));
        const std::vector<MIB_IFROW> back = TableRows();
        ASSERT_EQ(back.size(), first.size());
        EXPECT_EQ(NameOf(back[at]), "fwa");
        EXPECT_EQ(back[at].dwIndex, ::if_nametoindex("fwa"));
        EXPECT_NE(back[at].dwIndex, first[at].dwIndex);
        EXPECT_EQ(back[at].dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL);
        EXPECT_EQ(back[at].dwInOctets, sent.dwInOctets);
        c.meter.OnMeterTick();
        send();
        c.meter.OnMeterTick();
        EXPECT_EQ(TableRows()[at].dwInOctets - sent.dwInOctets, kBytes);

        // The meter saw the traffic before and after, and nothing in between: no false
        // spike, and the link is not lost.
        using Sample = std::pair<win::UINT, win::UINT>;
        const win::UINT rate = kBytes / divisor;
        ASSERT_GT(rate, 1u);
        const std::vector<Sample> samples{{rate, 1}, {1, 1}, {1, 1}, {rate, 1}};
        EXPECT_EQ(c.histogram.samples, samples);
    });
}

TEST(RowsByRename, ARenamedInterfaceKeepsItsRow) {
    NETTEST_REQUIRE_NAMESPACES();
    Namespace ns;
    Namespace::RunIn(ns.name(), [] {
        ASSERT_TRUE(Ip({"link", "add", "fwone", "type", "bridge"}));
        ASSERT_TRUE(Ip({"link", "add", "fwtwo", "type", "bridge"}));
        const std::vector<MIB_IFROW> before = TableRows();
        ASSERT_TRUE(Ip({"link", "set", "fwone", "name", "fwfirst"}));
        const std::vector<MIB_IFROW> after = TableRows();
        ASSERT_EQ(after.size(), before.size());
        const auto at = static_cast<std::size_t>(PositionOf(before, "fwone"));
        EXPECT_EQ(NameOf(after[at]), "fwfirst");
        EXPECT_EQ(after[at].dwIndex, before[at].dwIndex);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(after[at].bDescr)), "fwfirst - bridge");
        EXPECT_EQ(PositionOf(after, "fwtwo"), PositionOf(before, "fwtwo"));
    });
}

// --- The program's table buffer ----------------------------------------------------------------

// Resident memory of this process in bytes.
std::size_t Resident() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// How much resident memory loading the adapter list adds, in a namespace with that many
// interfaces (loopback and bridges).
std::size_t ResidentGrowthWith(int interfaces) {
    Namespace ns;
    std::string batch;
    for (int i = 1; i < interfaces; ++i) {
        batch += "link add fwm" + std::to_string(i) + " type bridge\n";
    }
    const std::string file = "/tmp/fwtest-links-" + std::to_string(::getpid());
    std::ofstream(file) << batch;
    EXPECT_TRUE(Ip({"-n", ns.name(), "-batch", file}));
    std::remove(file.c_str());
    // The child hands its figure back through memory shared with this process.
    auto* growth = static_cast<std::size_t*>(::mmap(
        nullptr, sizeof(std::size_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    *growth = 0;
    Namespace::RunIn(ns.name(), [interfaces, growth] {
        nettest::MeasuredConsole c;
        const std::size_t before = Resident();
        ASSERT_TRUE(c.interfaces.LoadInterfaceList());
        c.interfaces.RefreshTable();
        // The list holds 256 lines at most.
        ASSERT_EQ(c.list.lines.size(), std::min<std::size_t>(interfaces - 1, 256));
        *growth = Resident() - before;
    });
    const std::size_t result = *growth;
    ::munmap(growth, sizeof(std::size_t));
    return result;
}

TEST(TableBuffer, OnlyThePagesTheRowsFillAreResident) {
    NETTEST_REQUIRE_NAMESPACES();
    // The buffer has room for 864 tables of the size first reported: 3.7 MB with 5
    // interfaces, 223 MB with 300.
    const std::size_t few = ResidentGrowthWith(5);
    const std::size_t many = ResidentGrowthWith(300);
    EXPECT_LT(many, few + (std::size_t{5} << 20))
        << "with 5 interfaces: " << few << " bytes, with 300: " << many << " bytes";
}

}  // namespace
