// The IP helper module against the machine's own interfaces: the size protocol of the tables,
// the row layout, the rows compared with what sysfs and getifaddrs say, and the module table.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/module.h"
#include "platform/base/unicode.h"
#include "platform/iphlpapi/ethtoolsocket.h"
#include "platform/iphlpapi/iphelper.h"
#include "platform/iphlpapi/linkdescription.h"
#include "platform/iphlpapi/netlinklinks.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;
using win::DWORD;
using win::MIB_IFROW;
using win::MIB_IFTABLE;
using win::MIB_IPADDRROW;
using win::MIB_IPADDRTABLE;
using win::ULONG;

// Turns the module's error constants into the DWORD the calls return, so EXPECT_EQ compares values
// of the same type.
constexpr DWORD Code(win::LONG code) {
    return static_cast<DWORD>(code);
}

// One MIB_IFROW is 512 bytes of name, then 21 four-byte fields and 8 address bytes (92 bytes),
// then 256 description bytes: 512 + 92 + 256 = 860.
constexpr std::size_t kRowSize = 860;
constexpr std::size_t kAddressRowSize = 24;
// Bytes that a call must leave alone are preset to this value and checked afterwards.
constexpr unsigned char kFill = 0xA5;

std::string NameOf(const MIB_IFROW& row) {
    // Takes the name up to its first zero unit, with the length measured first.
    std::u16string name(row.wszName, std::char_traits<char16_t>::length(row.wszName));
    return win::text::ToUtf8(name);
}

std::string DescriptionOf(const MIB_IFROW& row) {
    // strnlen stops at the 256 description bytes, so a description with no zero byte still ends at
    // the field's end.
    return std::string(reinterpret_cast<const char*>(row.bDescr),
                       strnlen(reinterpret_cast<const char*>(row.bDescr), sizeof row.bDescr));
}

// The table as the program fetches it: the size first, then the rows into a buffer of that size.
std::vector<unsigned char> FetchTableBytes() {
    ULONG size = 0;
    // The size call must report that a null table is too small; the buffer is then exactly the
    // size it reported.
    EXPECT_EQ(win::GetIfTable(nullptr, &size, win::TRUE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(win::GetIfTable(reinterpret_cast<MIB_IFTABLE*>(bytes.data()), &size, win::TRUE),
              Code(win::ERROR_SUCCESS));
    return bytes;
}

std::vector<MIB_IFROW> Rows(const std::vector<unsigned char>& bytes) {
    DWORD count = 0;
    std::memcpy(&count, bytes.data(), sizeof count);
    std::vector<MIB_IFROW> rows(count);
    for (DWORD i = 0; i < count; ++i) {
        // Row i starts at 4 + i * 860 bytes, just after the count.
        std::memcpy(&rows[i], bytes.data() + 4 + i * kRowSize, kRowSize);
    }
    return rows;
}

std::vector<MIB_IFROW> FetchRows() {
    return Rows(FetchTableBytes());
}

// Returns the first line of the attribute's file, or nullopt when the file is missing or empty, as
// for an interface that has gone since the table was read.
std::optional<std::string> ReadSysfs(const std::string& name, const std::string& attribute) {
    std::ifstream in("/sys/class/net/" + name + "/" + attribute);
    std::string value;
    if (!std::getline(in, value)) {
        return std::nullopt;
    }
    return value;
}

std::uint64_t SysfsCounter(const std::string& name, const std::string& counter) {
    const auto value = ReadSysfs(name, "statistics/" + counter);
    // A missing counter reads as 0.
    return value ? std::stoull(*value) : 0;
}

// The link kinds (bridge, ifb, veth, ...) of the machine's interfaces by name, as the ip program
// reports them; empty for plain devices.
std::map<std::string, std::string> LinkKinds() {
    std::map<std::string, std::string> kinds;
    // popen runs ip through the shell; its JSON output is read whole before it is parsed.
    FILE* pipe = ::popen("ip -json -details link show", "r");
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run ip";
        return kinds;
    }
    QByteArray json;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        json.append(buffer, static_cast<qsizetype>(n));
    }
    ::pclose(pipe);
    const QJsonArray links = QJsonDocument::fromJson(json).array();
    EXPECT_FALSE(links.isEmpty()) << "no links from ip";
    for (const auto& value : links) {
        const QJsonObject link = value.toObject();
        // A link without linkinfo, or without info_kind, maps to an empty string, because the
        // missing JSON values convert to empty ones.
        kinds[link["ifname"].toString().toStdString()] =
            link["linkinfo"].toObject()["info_kind"].toString().toStdString();
    }
    return kinds;
}

// The kernel's pseudo-devices that the table leaves out: the traffic-shaping helpers and the
// tunnel modules' fallback devices.
bool IsPseudoDevice(const std::string& name, const std::string& kind) {
    // A fallback device counts only when its kind matches as well, so an ordinary interface that
    // happens to bear such a name stays in the table.
    static const std::map<std::string, std::string> fallbacks = {
        {"sit0", "sit"},       {"tunl0", "ipip"},     {"gre0", "gre"},
        {"gretap0", "gretap"}, {"erspan0", "erspan"}, {"ip6tnl0", "ip6tnl"},
        {"ip6gre0", "ip6gre"}, {"ip_vti0", "vti"},    {"ip6_vti0", "vti6"}};
    const auto fallback = fallbacks.find(name);
    // Every ifb device is left out, whatever its name.
    return kind == "ifb" || (fallback != fallbacks.end() && fallback->second == kind);
}

// Formats the address as sysfs's address file does, lower-case hex pairs joined by colons, such as
// 02:00:0a:c8:00:01. A row with an address length of 0 gives an empty string.
std::string HexAddress(const MIB_IFROW& row) {
    std::string text;
    // Three characters and the terminating zero.
    char byte[4];
    for (DWORD i = 0; i < row.dwPhysAddrLen; ++i) {
        std::snprintf(byte, sizeof byte, i == 0 ? "%02x" : ":%02x", row.bPhysAddr[i]);
        text += byte;
    }
    return text;
}

// --- Interface table: size protocol ----------------------------------------------------------

TEST(IfTableSize, NullTableAsksForHeaderAndRows) {
    DWORD count = 0;
    ASSERT_EQ(win::GetNumberOfInterfaces(&count), Code(win::ERROR_SUCCESS));
    ASSERT_GT(count, 0u);
    // Whatever size is passed in is replaced by the needed one.
    ULONG size = 12345;
    EXPECT_EQ(win::GetIfTable(nullptr, &size, win::TRUE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    // Example: 3 interfaces need 4 + 3 * 860 = 2584 bytes.
    EXPECT_EQ(size, 4 + count * kRowSize);
    size = 0;
    // The order flag does not change the size.
    EXPECT_EQ(win::GetIfTable(nullptr, &size, win::FALSE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4 + count * kRowSize);
}

TEST(IfTableSize, NullPointersAreInvalidParameters) {
    // The large filled buffer shows that a call with a null size pointer writes nothing into the
    // table.
    std::vector<unsigned char> bytes(64 * kRowSize, kFill);
    auto* table = reinterpret_cast<MIB_IFTABLE*>(bytes.data());
    EXPECT_EQ(win::GetIfTable(table, nullptr, win::TRUE), Code(win::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(win::GetIfTable(nullptr, nullptr, win::TRUE), Code(win::ERROR_INVALID_PARAMETER));
    EXPECT_EQ(win::GetNumberOfInterfaces(nullptr), Code(win::ERROR_INVALID_PARAMETER));
    EXPECT_TRUE(
        std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kFill; }));
}

TEST(IfTableSize, TooSmallBufferIsLeftUntouched) {
    ULONG needed = 0;
    ASSERT_EQ(win::GetIfTable(nullptr, &needed, win::TRUE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    // 0 and 3 leave no room even for the count, and 4 leaves room for no row. 863 is one byte
    // short of the count and one row (864), and needed - 1 is one byte short of the whole table.
    for (const ULONG given : {ULONG{0}, ULONG{3}, ULONG{4}, ULONG{863}, needed - 1}) {
        SCOPED_TRACE(given);
        // The 16 extra bytes past needed also catch a write beyond the given size.
        std::vector<unsigned char> bytes(needed + 16, kFill);
        ULONG size = given;
        EXPECT_EQ(win::GetIfTable(reinterpret_cast<MIB_IFTABLE*>(bytes.data()), &size, win::TRUE),
                  Code(win::ERROR_INSUFFICIENT_BUFFER));
        // On failure the size is set to the needed one, whatever was given.
        EXPECT_EQ(size, needed);
        EXPECT_TRUE(
            std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kFill; }));
    }
}

TEST(IfTableSize, ExactAndLargerBuffersAreFilledWithoutOverrun) {
    ULONG needed = 0;
    ASSERT_EQ(win::GetIfTable(nullptr, &needed, win::TRUE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    // The program allocates 864 bytes per byte the query reported; a plain caller the size.
    for (const ULONG given : {needed, needed + 1, needed * 2}) {
        SCOPED_TRACE(given);
        // The buffer has 64 fill bytes beyond the given size.
        std::vector<unsigned char> bytes(given + 64, kFill);
        ULONG size = given;
        ASSERT_EQ(win::GetIfTable(reinterpret_cast<MIB_IFTABLE*>(bytes.data()), &size, win::TRUE),
                  Code(win::ERROR_SUCCESS));
        // A size large enough is left as given; it is not set to the bytes used.
        EXPECT_EQ(size, given);
        DWORD count = 0;
        std::memcpy(&count, bytes.data(), 4);
        EXPECT_EQ(4 + count * kRowSize, needed);
        // Only the needed bytes are written, so the rest of a larger buffer, and the 64 bytes
        // after it, keep the fill.
        EXPECT_TRUE(std::all_of(bytes.begin() + needed, bytes.end(),
                                [](unsigned char b) { return b == kFill; }));
    }
}

// --- Interface table: layout -----------------------------------------------------------------

TEST(IfTableLayout, FieldOffsetsAreThePlatformOnes) {
    // wszName is 256 UTF-16 units (512 bytes); then 4-byte fields, with the 8 address bytes
    // after dwPhysAddrLen, and the 256 description bytes at the end.
    EXPECT_EQ(offsetof(MIB_IFROW, dwIndex), 512u);
    EXPECT_EQ(offsetof(MIB_IFROW, dwSpeed), 524u);
    EXPECT_EQ(offsetof(MIB_IFROW, bPhysAddr), 532u);
    EXPECT_EQ(offsetof(MIB_IFROW, dwAdminStatus), 540u);
    EXPECT_EQ(offsetof(MIB_IFROW, dwInOctets), 552u);
    EXPECT_EQ(offsetof(MIB_IFROW, dwOutOctets), 576u);
    EXPECT_EQ(offsetof(MIB_IFROW, dwDescrLen), 600u);
    EXPECT_EQ(offsetof(MIB_IFROW, bDescr), 604u);
    EXPECT_EQ(sizeof(MIB_IFROW), kRowSize);
    // The count is the only header field; the rows start right after it.
    EXPECT_EQ(offsetof(MIB_IFTABLE, table), 4u);
}

TEST(IfTableLayout, RowsFollowTheCountEvery860Bytes) {
    const std::vector<unsigned char> bytes = FetchTableBytes();
    DWORD count = 0;
    std::memcpy(&count, bytes.data(), 4);
    ASSERT_EQ(bytes.size(), 4 + count * kRowSize);
    for (DWORD i = 0; i < count; ++i) {
        const unsigned char* row = bytes.data() + 4 + i * kRowSize;
        std::u16string name;
        // Reads the name unit by unit from the raw bytes, up to 256 units or the first zero unit.
        for (std::size_t unit = 0; unit < 256; ++unit) {
            char16_t c;
            std::memcpy(&c, row + unit * 2, 2);
            if (c == 0) {
                break;
            }
            name += c;
        }
        DWORD index = 0;
        std::memcpy(&index, row + 512, 4);
        EXPECT_EQ(index, if_nametoindex(win::text::ToUtf8(name).c_str()));
        DWORD descriptionLength = 0;
        std::memcpy(&descriptionLength, row + 600, 4);
        // dwDescrLen counts the terminating zero: a 10-character description has length 11, with
        // its zero at byte 604 + 10.
        ASSERT_GE(descriptionLength, 1u);
        ASSERT_LE(descriptionLength, 256u);
        EXPECT_EQ(row[604 + descriptionLength - 1], 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(row + 604)).size() + 1,
                  descriptionLength);
    }
}

// --- Interface table: contents ---------------------------------------------------------------

TEST(IfTableRows, AreTheInterfacesInAscendingIndex) {
    const std::vector<MIB_IFROW> rows = FetchRows();
    // Each index is strictly greater than the one before, so no interface appears twice.
    ASSERT_FALSE(rows.empty());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(rows[i - 1].dwIndex, rows[i].dwIndex);
    }
    std::vector<DWORD> expected;
    const std::map<std::string, std::string> kinds = LinkKinds();
    struct if_nameindex* names = if_nameindex();
    ASSERT_NE(names, nullptr);
    // The list from if_nameindex ends with an entry whose index is 0.
    for (const struct if_nameindex* n = names; n->if_index != 0; ++n) {
        const auto kind = kinds.find(n->if_name);
        // An interface that ip does not list gets an empty kind, so it counts as a plain device
        // unless it is left out by the rules for fallback names.
        if (!IsPseudoDevice(n->if_name, kind != kinds.end() ? kind->second : std::string())) {
            expected.push_back(n->if_index);
        }
    }
    if_freenameindex(names);
    // The kernel's list is sorted to match the table's ascending order before the two are
    // compared.
    std::sort(expected.begin(), expected.end());
    std::vector<DWORD> indexes;
    for (const MIB_IFROW& row : rows) {
        indexes.push_back(row.dwIndex);
    }
    EXPECT_EQ(indexes, expected);
}

TEST(IfTableRows, AgreeWithSysfs) {
    const std::map<std::string, std::string> kinds = LinkKinds();
    const std::vector<MIB_IFROW> rows = FetchRows();
    for (const MIB_IFROW& row : rows) {
        const std::string name = NameOf(row);
        SCOPED_TRACE(name);
        EXPECT_EQ(row.dwIndex, if_nametoindex(name.c_str()));
        // A missing sysfs file reads as "?", which never equals a real value.
        EXPECT_EQ(std::to_string(row.dwMtu), ReadSysfs(name, "mtu").value_or("?"));
        EXPECT_EQ(HexAddress(row), ReadSysfs(name, "address").value_or("?"));
        // sysfs writes the flags in hex with a 0x prefix, which base 16 accepts; of the flags,
        // only IFF_UP and IFF_LOOPBACK are used.
        const unsigned long flags = std::stoul(ReadSysfs(name, "flags").value_or("0"), nullptr, 16);
        EXPECT_EQ(row.dwAdminStatus, (flags & IFF_UP) != 0 ? win::MIB_IF_ADMIN_STATUS_UP
                                                           : win::MIB_IF_ADMIN_STATUS_DOWN);
        if ((flags & IFF_UP) == 0) {
            EXPECT_EQ(row.dwOperStatus, win::MIB_IF_OPER_STATUS_NON_OPERATIONAL);
        }

        // sysfs asks the driver the same question, in Mb/s, -1 or an error for none. A link
        // that is up with no speed is taken to be a gigabit one (links stacked on others, and
        // wireless ones, have theirs from elsewhere).
        const long megabits = std::stol(ReadSysfs(name, "speed").value_or("-1"));
        const std::string kind = kinds.count(name) != 0 ? kinds.at(name) : std::string();
        const bool up = row.dwOperStatus == win::MIB_IF_OPER_STATUS_OPERATIONAL;
        // For these kinds, and for wireless links, a driver that gives no speed sets no
        // expectation.
        const bool elsewhere = kind == "bridge" || kind == "bond" || kind == "vlan" ||
                               kind == "macvlan" || ReadSysfs(name, "phy80211/name").has_value();
        // Example: 10000 Mb/s is 10^10 b/s, beyond 32 bits, so the row holds 4294967295; 1000 Mb/s
        // stays 1,000,000,000.
        if (megabits > 0) {
            EXPECT_EQ(row.dwSpeed,
                      std::min<std::uint64_t>(std::uint64_t(megabits) * 1'000'000, 4294967295u));
        } else if ((flags & IFF_LOOPBACK) != 0 || !up) {
            EXPECT_EQ(row.dwSpeed, 0u);
        } else if (!elsewhere) {
            EXPECT_EQ(row.dwSpeed, 1'000'000'000u);
        }
        EXPECT_FALSE(IsPseudoDevice(name, kind));

        const std::string description = DescriptionOf(row);
        EXPECT_EQ(row.dwDescrLen, description.size() + 1);
        // The description is either the bare name or the name followed by " - " and more.
        EXPECT_TRUE(description == name || description.rfind(name + " - ", 0) == 0) << description;
    }
}

TEST(IfTableRows, CountersAreTheLow32BitsOfTheKernelCounters) {
    const std::vector<MIB_IFROW> names = FetchRows();
    // For each interface the table is fetched between two sysfs readings of that interface's
    // counters.
    for (const MIB_IFROW& named : names) {
        const std::string name = NameOf(named);
        SCOPED_TRACE(name);
        const std::uint64_t rxBefore = SysfsCounter(name, "rx_bytes");
        const std::uint64_t txBefore = SysfsCounter(name, "tx_bytes");
        const std::vector<MIB_IFROW> rows = FetchRows();
        const std::uint64_t rxAfter = SysfsCounter(name, "rx_bytes");
        const std::uint64_t txAfter = SysfsCounter(name, "tx_bytes");
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const MIB_IFROW& r) {
            return r.dwIndex == named.dwIndex;
        });
        ASSERT_NE(row, rows.end());
        // Between the two readings, modulo 2^32.
        EXPECT_LE(DWORD(row->dwInOctets - DWORD(rxBefore)), rxAfter - rxBefore);
        EXPECT_LE(DWORD(row->dwOutOctets - DWORD(txBefore)), txAfter - txBefore);
    }
}

TEST(IfTableRows, LoopbackSaysSo) {
    const std::vector<MIB_IFROW> rows = FetchRows();
    // The loopback row is found by the kernel's IFF_LOOPBACK flag, not by its name.
    const auto loopback = std::find_if(rows.begin(), rows.end(), [](const MIB_IFROW& row) {
        const unsigned long flags =
            std::stoul(ReadSysfs(NameOf(row), "flags").value_or("0"), nullptr, 16);
        return (flags & IFF_LOOPBACK) != 0;
    });
    ASSERT_NE(loopback, rows.end());
    EXPECT_EQ(loopback->dwType, win::MIB_IF_TYPE_LOOPBACK);
    EXPECT_THAT(DescriptionOf(*loopback), HasSubstr("Loopback"));
    EXPECT_EQ(DescriptionOf(*loopback), NameOf(*loopback) + " - Software Loopback Interface");
    EXPECT_EQ(loopback->dwSpeed, 0u);
    EXPECT_EQ(loopback->dwOperStatus, win::MIB_IF_OPER_STATUS_OPERATIONAL);
    // No other row is a loopback one, which the program's filter relies on.
    for (const MIB_IFROW& row : rows) {
        if (row.dwIndex != loopback->dwIndex) {
            EXPECT_NE(row.dwType, win::MIB_IF_TYPE_LOOPBACK) << NameOf(row);
        }
    }
}

TEST(IfTableRows, KeepTheirPositionsFromCallToCall) {
    const std::vector<MIB_IFROW> first = FetchRows();
    const std::vector<MIB_IFROW> second = FetchRows();
    ASSERT_EQ(first.size(), second.size());
    // Rows are compared position by position, so an interface that moves between calls fails the
    // test even when the set of interfaces is the same.
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].dwIndex, second[i].dwIndex);
        EXPECT_EQ(DescriptionOf(first[i]), DescriptionOf(second[i]));
    }
}

TEST(IfTableRows, ConcurrentCallersEachGetAWholeTable) {
    const std::size_t expected = FetchRows().size();
    std::vector<std::thread> callers;
    std::atomic<int> whole{0};
    for (int t = 0; t < 4; ++t) {
        // Four threads each fetch 100 tables. A fetch counts as whole when it succeeds and holds
        // as many rows as the first fetch, so 400 means that no caller saw a failed or partial
        // table.
        callers.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                ULONG size = 0;
                win::GetIfTable(nullptr, &size, win::TRUE);
                std::vector<unsigned char> bytes(size);
                DWORD count = 0;
                // The comma expression reads the count only when the call returned 0.
                if (win::GetIfTable(reinterpret_cast<MIB_IFTABLE*>(bytes.data()), &size,
                                    win::TRUE) == 0 &&
                    (std::memcpy(&count, bytes.data(), 4), count == expected)) {
                    ++whole;
                }
            }
        });
    }
    for (std::thread& caller : callers) {
        caller.join();
    }
    EXPECT_EQ(whole.load(), 400);
}

// --- Descriptions and speeds -----------------------------------------------------------------

TEST(InterfaceDescription, NamesTheMostTellingSource) {
    using win::iphelper::DescribeInterface;
    struct Case {
        win::iphelper::DescriptionSources sources;
        std::string expected;
    };
    // A loopback source gets the fixed loopback text even when its other texts are set. Otherwise
    // the name is followed by " - " and the first non-empty of the third, fourth and fifth texts;
    // when all three are empty, the name stands alone.
    const Case cases[] = {
        {{"lo", true, "", "", ""}, "lo - Software Loopback Interface"},
        {{"lo", true, "Some Model", "drv", "kind"}, "lo - Software Loopback Interface"},
        {{"eth0", false, "82540EM Gigabit Ethernet Controller", "e1000", ""},
         "eth0 - 82540EM Gigabit Ethernet Controller"},
        {{"eth0", false, "", "virtio_net", ""}, "eth0 - virtio_net"},
        {{"veth1", false, "", "veth", "veth"}, "veth1 - veth"},
        {{"br0", false, "", "", "bridge"}, "br0 - bridge"},
        {{"sit0", false, "", "", ""}, "sit0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DescribeInterface(c.sources), c.expected);
    }
}

TEST(InterfaceDescription, IsCutTo255BytesOnACharacterBoundary) {
    using win::iphelper::DescribeInterface;
    const std::string ascii(300, 'M');
    // "eth0 - " is 7 bytes, and 248 of the 300 Ms bring the total to 255.
    const std::string cut = DescribeInterface({"eth0", false, ascii, "", ""});
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, "eth0 - " + ascii.substr(0, 248));

    // "eth0 - " is 7 bytes; 124 two-byte letters reach 255, one more must not be split.
    std::string letters;
    for (int i = 0; i < 130; ++i) {
        letters += "\xC3\xA9";  // é
    }
    const std::string cutLetters = DescribeInterface({"eth0", false, letters, "", ""});
    EXPECT_EQ(cutLetters.size(), 7u + 2 * 124);
    // A split two-byte letter would not survive the trip through UTF-16 unchanged, because a stray
    // byte comes back as a Latin-1 character.
    EXPECT_EQ(win::text::ToUtf8(win::text::ToUtf16(cutLetters)), cutLetters);
}

TEST(NominalSpeed, IsBitsPerSecondSaturatedAt32Bits) {
    using win::iphelper::SpeedInBits;
    // No known speed gives 0.
    EXPECT_EQ(SpeedInBits(std::nullopt), 0u);
    EXPECT_EQ(SpeedInBits(10), 10'000'000u);
    EXPECT_EQ(SpeedInBits(100), 100'000'000u);
    EXPECT_EQ(SpeedInBits(1000), 1'000'000'000u);
    // The speed is Mb/s times 10^6: 4294 still fits in 32 bits, but 4295 * 10^6 = 4,295,000,000
    // exceeds 4,294,967,295 and saturates.
    EXPECT_EQ(SpeedInBits(4294), 4'294'000'000u);
    EXPECT_EQ(SpeedInBits(4295), 4294967295u);
    EXPECT_EQ(SpeedInBits(100000), 4294967295u);
    // The result must saturate, not wrap, even for the largest inputs.
    EXPECT_EQ(SpeedInBits(std::numeric_limits<std::uint32_t>::max() - 1), 4294967295u);
}

// --- Link dump parsing -----------------------------------------------------------------------

// Netlink messages written out by hand: the kernel's framing, little-endian, 4-byte aligned.
class DumpBytes {
public:
    // Message types and flags of the rtnetlink protocol.
    static constexpr std::uint16_t kDone = 3;
    static constexpr std::uint16_t kError = 2;
    static constexpr std::uint16_t kNewLink = 16;
    static constexpr std::uint16_t kNewStats = 92;
    static constexpr std::uint16_t kMulti = 0x2;
    static constexpr std::uint16_t kDumpInterrupted = 0x10;
    // Link attributes.
    static constexpr std::uint16_t kName = 3;
    static constexpr std::uint16_t kMtu = 4;
    static constexpr std::uint16_t kStats64 = 23;
    // Counters attribute of the statistics messages.
    static constexpr std::uint16_t kLinkCounters64 = 1;

    // Appends one link message: a 16-byte header with the index at offset 4, then the
    // zero-terminated name, the MTU and the 64-bit statistics as attributes.
    void Link(std::uint32_t sequence, int index, const std::string& name, std::uint32_t mtu,
              std::uint64_t rxBytes, std::uint64_t txBytes, std::uint16_t flags = kMulti) {
        std::vector<unsigned char> body(16, 0);  // family, type, index, flags, change
        std::memcpy(body.data() + 4, &index, 4);
        std::vector<unsigned char> text(name.begin(), name.end());
        text.push_back(0);
        Attribute(body, kName, text);
        std::vector<unsigned char> mtuBytes(4);
        std::memcpy(mtuBytes.data(), &mtu, 4);
        Attribute(body, kMtu, mtuBytes);
        // The block holds 24 counters of 8 bytes each; the received bytes are the third counter
        // and the sent bytes the fourth, at offsets 16 and 24.
        std::vector<unsigned char> stats(8 * 24, 0);  // rx_packets, tx_packets, rx_bytes, ...
        std::memcpy(stats.data() + 16, &rxBytes, 8);
        std::memcpy(stats.data() + 24, &txBytes, 8);
        Attribute(body, kStats64, stats);
        Message(kNewLink, flags, sequence, body);
    }
    // The statistics message has a 12-byte header with the index at offset 4, and the same
    // 24-counter block as a link message.
    void Counters(std::uint32_t sequence, int index, std::uint64_t rxBytes, std::uint64_t txBytes) {
        std::vector<unsigned char> body(12, 0);  // family, padding, index, filter mask
        std::memcpy(body.data() + 4, &index, 4);
        std::vector<unsigned char> stats(8 * 24, 0);
        std::memcpy(stats.data() + 16, &rxBytes, 8);
        std::memcpy(stats.data() + 24, &txBytes, 8);
        Attribute(body, kLinkCounters64, stats);
        Message(kNewStats, kMulti, sequence, body);
    }
    // A done message carries a 4-byte body.
    void Done(std::uint32_t sequence) { Message(kDone, kMulti, sequence, {0, 0, 0, 0}); }
    void Error(std::uint32_t sequence) {
        // Every body byte is 0xFF, so the first four, read as the error code, give -1, not the 0
        // of an acknowledgement.
        Message(kError, 0, sequence, std::vector<unsigned char>(20, 0xFF));
    }
    std::vector<unsigned char>& Bytes() { return m_bytes; }

private:
    static void Pad(std::vector<unsigned char>& bytes) {
        // Pads with zeros up to a multiple of 4; for example, 13 bytes become 16.
        bytes.resize((bytes.size() + 3) & ~std::size_t{3}, 0);
    }
    static void Attribute(std::vector<unsigned char>& body, std::uint16_t type,
                          const std::vector<unsigned char>& payload) {
        // An attribute's length covers its 4-byte header and its payload but not its padding.
        // Example: "lo" with its zero byte gives length 7, padded to 8.
        const auto length = static_cast<std::uint16_t>(4 + payload.size());
        body.push_back(static_cast<unsigned char>(length & 0xFF));
        body.push_back(static_cast<unsigned char>(length >> 8));
        body.push_back(static_cast<unsigned char>(type & 0xFF));
        body.push_back(static_cast<unsigned char>(type >> 8));
        body.insert(body.end(), payload.begin(), payload.end());
        Pad(body);
    }
    void Message(std::uint16_t type, std::uint16_t flags, std::uint32_t sequence,
                 const std::vector<unsigned char>& body) {
        // The 16-byte header holds the length, type, flags, sequence and port. Messages are
        // appended one after another, as several arrive in one datagram.
        const auto length = static_cast<std::uint32_t>(16 + body.size());
        const std::uint32_t port = 0;
        const std::size_t start = m_bytes.size();
        m_bytes.resize(start + 16);
        std::memcpy(m_bytes.data() + start, &length, 4);
        std::memcpy(m_bytes.data() + start + 4, &type, 2);
        std::memcpy(m_bytes.data() + start + 6, &flags, 2);
        std::memcpy(m_bytes.data() + start + 8, &sequence, 4);
        std::memcpy(m_bytes.data() + start + 12, &port, 4);
        m_bytes.insert(m_bytes.end(), body.begin(), body.end());
        Pad(m_bytes);
    }
    std::vector<unsigned char> m_bytes;
};

TEST(LinkDump, ReadsLinksOfItsOwnSequenceUntilDone) {
    using win::iphelper::DumpChunk;
    DumpBytes dump;
    dump.Link(6, 9, "stale0", 1500, 1, 1);  // the tail of an abandoned dump
    dump.Link(7, 1, "lo", 65536, 0x1'2345'6789, 42);
    dump.Link(7, 4, "eth0", 1400, 5, 6);
    std::vector<win::iphelper::LinkRecord> links;
    bool interrupted = false;
    // Only records of sequence 7 are taken; with no done message yet, the chunk asks for more.
    EXPECT_EQ(win::iphelper::ParseLinkDump(dump.Bytes().data(), dump.Bytes().size(), 7, links,
                                           interrupted),
              DumpChunk::More);
    ASSERT_EQ(links.size(), 2u);
    EXPECT_EQ(links[0].index, 1);
    EXPECT_EQ(links[0].name, "lo");
    EXPECT_EQ(links[0].mtu, 65536u);
    // The counters are kept at their full 64 bits.
    EXPECT_EQ(links[0].counters.rxBytes, 0x1'2345'6789u);
    EXPECT_EQ(links[0].counters.txBytes, 42u);
    EXPECT_EQ(links[1].name, "eth0");
    EXPECT_FALSE(interrupted);

    DumpBytes last;
    // An interrupted flag on a message of the dump is reported through interrupted, and the link
    // is still taken.
    last.Link(7, 5, "wlan0", 1500, 0, 0, DumpBytes::kMulti | DumpBytes::kDumpInterrupted);
    last.Done(7);
    EXPECT_EQ(win::iphelper::ParseLinkDump(last.Bytes().data(), last.Bytes().size(), 7, links,
                                           interrupted),
              DumpChunk::Done);
    // links keeps the earlier chunk's records, so a dump that spans several reads collects into
    // one vector.
    EXPECT_EQ(links.size(), 3u);
    EXPECT_TRUE(interrupted);
}

TEST(LinkDump, ReadsTheCountersDump) {
    using win::iphelper::DumpChunk;
    DumpBytes dump;
    dump.Link(8, 1, "lo", 65536, 1, 1);  // a link record is no counters record
    dump.Counters(8, 1, 10, 20);
    // The received-bytes counter goes beyond 32 bits and must come back whole.
    dump.Counters(8, 4, 0xFFFF'FFFF'0000'0001, 2);
    dump.Done(8);
    std::vector<win::iphelper::IndexedCounters> counters;
    bool interrupted = false;
    EXPECT_EQ(win::iphelper::ParseCountersDump(dump.Bytes().data(), dump.Bytes().size(), 8,
                                               counters, interrupted),
              DumpChunk::Done);
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ(counters[0].index, 1);
    EXPECT_EQ(counters[0].counters.rxBytes, 10u);
    EXPECT_EQ(counters[0].counters.txBytes, 20u);
    EXPECT_EQ(counters[1].index, 4);
    EXPECT_EQ(counters[1].counters.rxBytes, 0xFFFF'FFFF'0000'0001u);
}

TEST(LinkDump, RejectsErrorsAndBrokenFraming) {
    using win::iphelper::DumpChunk;
    std::vector<win::iphelper::LinkRecord> links;
    bool interrupted = false;

    DumpBytes error;
    error.Error(3);
    // An error message for the dump's own sequence reads as a refusal, which is kept apart from
    // broken framing.
    EXPECT_EQ(win::iphelper::ParseLinkDump(error.Bytes().data(), error.Bytes().size(), 3, links,
                                           interrupted),
              DumpChunk::Refused);

    // A message longer than the datagram that holds it.
    DumpBytes cut;
    cut.Link(3, 2, "eth1", 1500, 1, 2);
    // Cutting 8 bytes off the end leaves the message's stated length beyond the data.
    EXPECT_EQ(win::iphelper::ParseLinkDump(cut.Bytes().data(), cut.Bytes().size() - 8, 3, links,
                                           interrupted),
              DumpChunk::Failed);

    // An attribute running past its message ends the attributes, not the reading.
    DumpBytes overrun;
    overrun.Link(3, 2, "eth1", 1500, 1, 2);
    overrun.Done(3);
    std::vector<unsigned char>& bytes = overrun.Bytes();
    // Offset 32 is 16 bytes of netlink header plus 16 of link header. The name attribute's length
    // becomes 255, and from offset 32 that runs past the message's 248 bytes.
    bytes[16 + 16] = 0xFF;  // the first attribute's length
    links.clear();
    EXPECT_EQ(win::iphelper::ParseLinkDump(bytes.data(), bytes.size(), 3, links, interrupted),
              DumpChunk::Done);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].index, 2);
    // With the attributes dropped, the name stays empty, but the index from the fixed header is
    // kept.
    EXPECT_EQ(links[0].name, "");
}

// --- Address table ---------------------------------------------------------------------------

struct Ipv4Entry {
    // The address and the mask are in network byte order, as both sources give them.
    std::uint32_t address;
    std::uint32_t mask;
    DWORD index;
    bool operator==(const Ipv4Entry&) const = default;
};

std::vector<Ipv4Entry> SystemAddresses() {
    std::vector<Ipv4Entry> entries;
    ifaddrs* list = nullptr;
    EXPECT_EQ(getifaddrs(&list), 0);
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET) {
            std::string name(a->ifa_name);
            // An alias label such as eth0:1 belongs to the interface named before the colon.
            name = name.substr(0, name.find(':'));
            entries.push_back(
                {reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr,
                 reinterpret_cast<const sockaddr_in*>(a->ifa_netmask)->sin_addr.s_addr,
                 if_nametoindex(name.c_str())});
        }
    }
    freeifaddrs(list);
    return entries;
}

std::vector<Ipv4Entry> FetchAddresses(win::BOOL order) {
    ULONG size = 0;
    EXPECT_EQ(win::GetIpAddrTable(nullptr, &size, order), Code(win::ERROR_INSUFFICIENT_BUFFER));
    std::vector<unsigned char> bytes(size);
    EXPECT_EQ(win::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data()), &size, order),
              Code(win::ERROR_SUCCESS));
    DWORD count = 0;
    std::memcpy(&count, bytes.data(), 4);
    EXPECT_EQ(bytes.size(), 4 + count * kAddressRowSize);
    std::vector<Ipv4Entry> entries;
    // The loop also stops at the end of the buffer, so a count larger than the data read ends the
    // rows early.
    for (DWORD i = 0; i < count && 4 + (i + 1) * kAddressRowSize <= bytes.size(); ++i) {
        MIB_IPADDRROW row;
        std::memcpy(&row, bytes.data() + 4 + i * kAddressRowSize, kAddressRowSize);
        entries.push_back({row.dwAddr, row.dwMask, row.dwIndex});
    }
    return entries;
}

TEST(IpAddrTable, SizeProtocol) {
    const std::size_t count = SystemAddresses().size();
    ULONG needed = 0;
    ASSERT_EQ(win::GetIpAddrTable(nullptr, &needed, win::FALSE),
              Code(win::ERROR_INSUFFICIENT_BUFFER));
    // Example: 3 addresses need 4 + 3 * 24 = 76 bytes.
    EXPECT_EQ(needed, 4 + count * kAddressRowSize);
    for (const ULONG given : {ULONG{0}, ULONG{4}, needed - 1}) {
        SCOPED_TRACE(given);
        std::vector<unsigned char> bytes(needed + 8, kFill);
        ULONG size = given;
        EXPECT_EQ(win::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data()), &size,
                                      win::FALSE),
                  Code(win::ERROR_INSUFFICIENT_BUFFER));
        EXPECT_EQ(size, needed);
        EXPECT_TRUE(
            std::all_of(bytes.begin(), bytes.end(), [](unsigned char b) { return b == kFill; }));
    }
    // The program's buffer: 2800 bytes, room for 116 rows.
    std::vector<unsigned char> bytes(2800, kFill);
    ULONG size = 2800;
    ASSERT_EQ(
        win::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data()), &size, win::FALSE),
        Code(win::ERROR_SUCCESS));
    // A size large enough is left as given.
    EXPECT_EQ(size, 2800u);
    EXPECT_TRUE(std::all_of(bytes.begin() + needed, bytes.end(),
                            [](unsigned char b) { return b == kFill; }));
    // A null size pointer is refused even when a buffer is given.
    EXPECT_EQ(
        win::GetIpAddrTable(reinterpret_cast<MIB_IPADDRTABLE*>(bytes.data()), nullptr, win::FALSE),
        Code(win::ERROR_INVALID_PARAMETER));
}

TEST(IpAddrTable, UnsortedIsTheKernelsOrderWithLoopbackFirst) {
    const std::vector<Ipv4Entry> entries = FetchAddresses(win::FALSE);
    // The unsorted table must match getifaddrs entry for entry, order included.
    EXPECT_EQ(entries, SystemAddresses());
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries[0].address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(entries[0].mask, htonl(0xFF000000u));
    EXPECT_EQ(entries[0].index, if_nametoindex("lo"));
}

TEST(IpAddrTable, SortedIsByAscendingAddress) {
    std::vector<Ipv4Entry> sorted = FetchAddresses(win::TRUE);
    std::vector<Ipv4Entry> expected = SystemAddresses();
    std::stable_sort(expected.begin(), expected.end(), [](const Ipv4Entry& a, const Ipv4Entry& b) {
        return ntohl(a.address) < ntohl(b.address);
    });
    EXPECT_EQ(sorted, expected);
}

// --- The module ------------------------------------------------------------------------------

class IpHelperModule : public testing::Test {
protected:
    void TearDown() override {
        // Put back whatever a test took out.
        win::RegisterModule(win::kIpHelperModule, win::detail::IpHelperEntries());
    }
};

TEST_F(IpHelperModule, OffersTheThreeEntryPoints) {
    // In the table from the start, with nothing registering it.
    const win::HMODULE module = win::LoadLibrary(win::kIpHelperModule);
    ASSERT_NE(module, nullptr);
    // The entry found by name must be the very function the test also calls directly.
    EXPECT_EQ(win::GetProcAddress(module, "GetIfTable"), win::ToEntryPoint(&win::GetIfTable));
    const auto getIfTable = win::FromEntryPoint<DWORD(MIB_IFTABLE*, ULONG*, win::BOOL)>(
        win::GetProcAddress(module, "GetIfTable"));
    const auto getCount =
        win::FromEntryPoint<DWORD(DWORD*)>(win::GetProcAddress(module, "GetNumberOfInterfaces"));
    const auto getAddresses = win::FromEntryPoint<DWORD(MIB_IPADDRTABLE*, ULONG*, win::BOOL)>(
        win::GetProcAddress(module, "GetIpAddrTable"));
    ASSERT_NE(getIfTable, nullptr);
    ASSERT_NE(getCount, nullptr);
    ASSERT_NE(getAddresses, nullptr);

    DWORD count = 0;
    EXPECT_EQ(getCount(&count), Code(win::ERROR_SUCCESS));
    ULONG size = 0;
    EXPECT_EQ(getIfTable(nullptr, &size, win::TRUE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    // Through the module, the sizes must match what the direct calls report.
    EXPECT_EQ(size, 4 + count * kRowSize);
    size = 0;
    EXPECT_EQ(getAddresses(nullptr, &size, win::FALSE), Code(win::ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 4 + SystemAddresses().size() * kAddressRowSize);
    EXPECT_EQ(win::FreeLibrary(module), win::TRUE);
}

TEST_F(IpHelperModule, RemovedEntryPointIsNotFound) {
    const win::HMODULE module = win::LoadLibrary("iphlpapi");
    ASSERT_NE(module, nullptr);
    for (const char* entry : {"GetNumberOfInterfaces", "GetIfTable"}) {
        SCOPED_TRACE(entry);
        // The removal lasts only for this test, because TearDown registers the full set of entries
        // again.
        ASSERT_TRUE(win::RemoveEntryPoint(win::kIpHelperModule, entry));
        win::SetLastError(0);
        EXPECT_EQ(win::GetProcAddress(module, entry), nullptr);
        // The last error is cleared first, so the ERROR_PROC_NOT_FOUND it must hold comes from
        // this lookup.
        EXPECT_EQ(win::GetLastError(), Code(win::ERROR_PROC_NOT_FOUND));
    }
    // The entry that was not removed is still found.
    EXPECT_NE(win::GetProcAddress(module, "GetIpAddrTable"), nullptr);
    win::FreeLibrary(module);
}

}  // namespace
