/*
 * Tests the interface table against the fake "Iphlpapi.dll" and the recording list, console and
 * meter from netfakes.h. The static tests check two things: how one row becomes a list line, and
 * which lines are hidden. The fixture tests cover loading the list, mapping lines to rows,
 * refreshing rows into the same buffer, and storing a choice under HKEY_CURRENT_USER. Each fixture
 * test starts from reset fake state and a temporary home folder, which receives the registry hive.
 * LoadInterfaceList runs before RefreshTable, SelectedRow or OnAdapterSelChange.
 */
#include "net/interfacetable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "net/trafficmeter.h"
#include "netfakes.h"
#include "platform/registry/registry.h"

namespace {

using namespace nettest;
using testing::ElementsAre;
using testing::IsEmpty;

// The key under HKEY_CURRENT_USER where the tests read and write the "Network" value.
constexpr win::LPCSTR kProductKey = "SOFTWARE\\Fleetwing";

// A fresh fake module, a configuration folder of its own, and a table attached to recorders.
class InterfaceTable : public testing::Test {
protected:
    void SetUp() override {
        // Install clears the fake's static rows, counters and recorded arguments and registers
        // every entry point again, because the fake's state belongs to the process and outlives
        // each test.
        FakeIpHelper::Install();
        // mkdtemp fills in the X characters in place, so the array must be writable and the name
        // is read back from it.
        char folder[] = "/tmp/fw-net-XXXXXX";
        ASSERT_NE(::mkdtemp(folder), nullptr);
        // The setenv calls that follow point HOME, XDG_CONFIG_HOME and WINEPREFIX below this
        // folder, so the hive written by the table is the file UserHive() names.
        m_dir = folder;
        ::setenv("HOME", m_dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
        ::setenv("WINEPREFIX", (m_dir + "/wine").c_str(), 1);
        // Tests that need their own list or console attach a separate table instead of this one.
        m_table.Attach(m_list, m_console, m_meter);
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string UserHive() const { return m_dir + "/config/fleetwing/user.reg"; }

    // The stored "Network" value: its type and data, or nothing when it cannot be read.
    static std::optional<std::pair<DWORD, DWORD>> StoredNetwork() {
        win::HKEY key = nullptr;
        // The key is opened for query only, so a missing key gives nullopt instead of being
        // created.
        if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kProductKey, 0, win::KEY_QUERY_VALUE, &key) !=
            win::ERROR_SUCCESS) {
            return std::nullopt;
        }
        DWORD type = 0;
        DWORD data = 0;
        DWORD size = sizeof data;
        const auto result = win::RegQueryValueEx(key, "Network", nullptr, &type,
                                                 reinterpret_cast<win::BYTE*>(&data), &size);
        win::RegCloseKey(key);
        // A missing value, or one whose length is not that of a DWORD, counts as unreadable.
        if (result != win::ERROR_SUCCESS || size != sizeof data) {
            return std::nullopt;
        }
        return std::pair{type, data};
    }

    // An ASSERT failing in this void helper returns only from the helper; the calling test goes
    // on.
    static void StoreNetwork(DWORD value) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, kProductKey, 0, nullptr,
                                      win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                  win::ERROR_SUCCESS);
        ASSERT_EQ(win::RegSetValueEx(key, "Network", 0, win::REG_DWORD,
                                     reinterpret_cast<const win::BYTE*>(&value), sizeof value),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }

    // Six rows of which three are listed: 1, 3 and 4.
    static void SixRows() {
        // Rows 0, 2 and 5 carry the loopback, WAN and isatap descriptions that are hidden. Rows 1,
        // 3 and 4 carry the in/out counters 1000/2000, 3000/4000 and 5000/6000 that the tests read
        // back.
        FakeIpHelper::rows = {
            Row("Software Loopback Interface 1", 1'073'741'824),
            Row("eth0-Intel 82574L Gigabit", 1'000'000'000, 1000, 2000),
            Row("WAN Miniport (PPPOE)", 0),
            Row("wlan0-iwlwifi", 0, 3000, 4000),
            Row("usb0-Fast Ethernet Adapter", 100'000'000, 5000, 6000),
            Row("isatap.{5A1B2C3D}", 100'000),
        };
    }

    std::string m_dir;
    FakeAdapterList m_list;
    FakeConsole m_console;
    CTrafficMeter m_meter;
    // Declared after the list, console and meter it is attached to, so it is destroyed before
    // them.
    CInterfaceTable m_table;
};

// A line is a blank, the description cut to 38 characters, a blank, the speed divided by 1,048,576
// and truncated, then " Mb". So 100,000,000 gives 95, 1,048,575 gives 0 and 4,294,967,295 gives
// 4095.
TEST(InterfaceLine, ShowsTheCutDescriptionTheSpeedInMegabitsAndMb) {
    const std::string forty = "0123456789012345678901234567890123456789";
    // Row copies only sizeof bDescr bytes, so this case formats a description field that holds no
    // terminating zero.
    const std::string full(256, 'x');  // no terminator within the field
    struct Case {
        std::string description;
        DWORD speed;
        std::string line;
    } cases[] = {
        {"Fast Ethernet Adapter", 100'000'000, " Fast Ethernet Adapter 95 Mb"},
        {"eth0", 0, " eth0 0 Mb"},
        {"eth0", 10'000'000, " eth0 9 Mb"},
        {"eth0", 1'048'575, " eth0 0 Mb"},
        {"eth0", 1'048'576, " eth0 1 Mb"},
        {"eth0", 4'294'967'295, " eth0 4095 Mb"},
        {"", 1'000'000'000, "  953 Mb"},
        {forty.substr(0, 38), 0, " " + forty.substr(0, 38) + " 0 Mb"},
        {forty, 100'000'000, " " + forty.substr(0, 38) + " 95 Mb"},
        {full, 0, " " + full.substr(0, 38) + " 0 Mb"},
        // A multi-byte character is kept whole: 37 letters, "é", then the cut.
        {forty.substr(0, 37) + "\xC3\xA9" + "tail", 0,
         " " + forty.substr(0, 37) + "\xC3\xA9" + " 0 Mb"},
        {forty.substr(0, 36) + "\xE2\x82\xAC\xE2\x82\xAC" + "!", 0,
         " " + forty.substr(0, 36) + "\xE2\x82\xAC\xE2\x82\xAC" + " 0 Mb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The last two cases count characters, not bytes: 37 letters plus "é" is 38 characters in
        // 39 bytes, and 36 letters plus two euro signs is 38 characters in 42 bytes, so neither is
        // cut.
        EXPECT_EQ(CInterfaceTable::FormatLine(Row(c.description, c.speed)), c.line);
    }
}

// The cases expect a hidden line to start with " WAN " or " isatap.", or to hold "Loopback"
// anywhere, in exactly that case.
TEST(InterfaceLine, HidesWanIsatapAndLoopbackButNotTheirNearMisses) {
    struct Case {
        std::string description;
        bool hidden;
    } cases[] = {
        {"WAN Miniport (IP)", true},
        {"WAN", true},  // the line puts a blank after it
        {"WANMiniport", false},
        {"wan Miniport (IP)", false},
        {"Wan Miniport (IP)", false},
        {"Ethernet WAN port", false},
        {" WAN Miniport", false},  // the line then starts with two blanks
        {"isatap.{5A1B2C3D}", true},
        {"isatap.", true},
        {"isatap{5A1B2C3D}", false},
        {"Isatap.{5A1B2C3D}", false},
        {"Software Loopback Interface 1", true},
        {"lo-Loopback", true},
        {"Loopback", true},
        {"LOOPBACK adapter", false},
        {"loopback", false},
        {"Loop back", false},
        // Only what the line shows counts: the word past the 38-character cut is not seen.
        {std::string(38, 'x') + "Loopback", false},
        {std::string(30, 'x') + "Loopback", true},
        {"eth0-Intel 82574L Gigabit", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.description);
        // The check runs on the formatted line, so the 30-x case keeps "Loopback" inside the 38
        // shown characters and the 38-x case loses it.
        const std::string line = CInterfaceTable::FormatLine(Row(c.description, 100'000'000));
        EXPECT_EQ(CInterfaceTable::IsHidden(line), c.hidden) << line;
    }
}

TEST_F(InterfaceTable, ListsTheUsableRowsInTableOrderAndMapsEachLineToItsRow) {
    SixRows();
    m_table.m_selected = 1;
    ASSERT_TRUE(m_table.LoadInterfaceList());

    EXPECT_THAT(m_list.lines,
                ElementsAre(" eth0-Intel 82574L Gigabit 953 Mb", " wlan0-iwlwifi 0 Mb",
                            " usb0-Fast Ethernet Adapter 95 Mb"));
    EXPECT_EQ(m_table.m_lineCount, 3);
    // Only the first m_lineCount entries of m_rowMap are compared.
    EXPECT_THAT(std::vector<int>(m_table.m_rowMap.begin(), m_table.m_rowMap.begin() + 3),
                ElementsAre(1, 3, 4));
    EXPECT_EQ(m_list.selected, 1);
    EXPECT_THAT(m_console.messages, IsEmpty());
    EXPECT_THAT(m_console.endResults, IsEmpty());

    const struct {
        int line;
        const char* description;
        DWORD in;
    } expected[] = {{0, "eth0-Intel 82574L Gigabit", 1000},
                    {1, "wlan0-iwlwifi", 3000},
                    {2, "usb0-Fast Ethernet Adapter", 5000}};
    for (const auto& e : expected) {
        m_table.m_selected = e.line;
        const auto row = m_table.SelectedRow();
        ASSERT_TRUE(row.has_value()) << e.line;
        EXPECT_STREQ(reinterpret_cast<const char*>(row->bDescr), e.description);
        EXPECT_EQ(row->dwInOctets, e.in);
    }
    // Every call asked for rows sorted by interface index.
    EXPECT_THAT(FakeIpHelper::ifTableOrders, testing::Each(win::TRUE));
}

TEST_F(InterfaceTable, AStoredChoiceBeyondTheListSelectsNoLineAndOffersNoRow) {
    SixRows();
    // 3 is one past the last of three lines, and -1 is below the first. Each pass uses a fresh
    // list and table so no selection carries over.
    for (const int stored : {3, 255, -1}) {
        SCOPED_TRACE(stored);
        FakeAdapterList list;
        CInterfaceTable table;
        table.Attach(list, m_console, m_meter);
        table.m_selected = stored;
        ASSERT_TRUE(table.LoadInterfaceList());
        EXPECT_EQ(list.lines.size(), 3u);
        EXPECT_EQ(list.selected, -1);
        EXPECT_FALSE(table.SelectedRow().has_value());
    }
}

TEST_F(InterfaceTable, AMissingEntryPointIsReportedAndEndsTheConsoleWithOk) {
    // Reinstalling each pass restores the entry point removed in the previous pass.
    for (const char* entry : {"GetIfTable", "GetNumberOfInterfaces"}) {
        SCOPED_TRACE(entry);
        FakeIpHelper::Install();
        SixRows();
        ASSERT_TRUE(win::RemoveEntryPoint(win::kIpHelperModule, entry));
        FakeAdapterList list;
        FakeConsole console;
        CInterfaceTable table;
        table.Attach(list, console, m_meter);

        EXPECT_FALSE(table.LoadInterfaceList());
        EXPECT_THAT(console.messages, ElementsAre("Error loading Iphlpapi.dll"));
        EXPECT_THAT(console.endResults, ElementsAre(1));
        EXPECT_THAT(list.lines, IsEmpty());
        EXPECT_EQ(list.selected, -1);

        // Nothing reads the table afterwards.
        table.RefreshTable();
        EXPECT_FALSE(table.SelectedRow().has_value());
        // ifTableCalls stays 0, so after a failed load neither RefreshTable nor SelectedRow calls
        // GetIfTable.
        EXPECT_EQ(FakeIpHelper::ifTableCalls, 0);
    }
}

TEST_F(InterfaceTable, ATableThatCannotBeSizedGivesAnEmptyListAndNoRow) {
    SixRows();
    // Any nonzero value makes the fake answer a call without a table with that value instead of
    // the size.
    FakeIpHelper::sizeQueryFailure = 50;
    // A failed size query is not reported: the load still returns true, with no lines and no
    // message.
    EXPECT_TRUE(m_table.LoadInterfaceList());
    EXPECT_THAT(m_list.lines, IsEmpty());
    EXPECT_EQ(m_list.selected, -1);
    EXPECT_THAT(m_console.messages, IsEmpty());

    m_table.RefreshTable();
    EXPECT_FALSE(m_table.SelectedRow().has_value());
    // The single call is the failed size query made while loading; the refresh adds none.
    EXPECT_EQ(FakeIpHelper::ifTableCalls, 1);
}

TEST_F(InterfaceTable, ARefreshRereadsTheRowsInPlace) {
    SixRows();
    ASSERT_TRUE(m_table.LoadInterfaceList());
    // The address is kept to show that the refresh fills the existing allocation instead of making
    // a new one.
    const auto* buffer = m_table.m_pTable.get();

    FakeIpHelper::rows[1].dwInOctets = 0xFFFFFFF0;
    FakeIpHelper::rows[1].dwOutOctets = 77;
    m_table.RefreshTable();
    const auto row = m_table.SelectedRow();
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->dwInOctets, 0xFFFFFFF0u);
    EXPECT_EQ(row->dwOutOctets, 77u);
    EXPECT_EQ(m_table.m_pTable.get(), buffer);
}

TEST_F(InterfaceTable, AddedInterfacesAreReadFromTheSecondRefreshInTheSameBuffer) {
    FakeIpHelper::rows = {Row("eth0", 100'000'000, 10, 20)};
    ASSERT_TRUE(m_table.LoadInterfaceList());
    const auto* buffer = m_table.m_pTable.get();

    // The first refresh finds the size on record too small and learns the new one.
    FakeIpHelper::rows.push_back(Row("veth0", 10'000'000));
    FakeIpHelper::rows.push_back(Row("veth1", 10'000'000));
    FakeIpHelper::rows[0].dwInOctets = 30;
    m_table.RefreshTable();
    // 4 is the offset of the row array after dwNumEntries. The fake answered this size with
    // ERROR_INSUFFICIENT_BUFFER, so this refresh kept the old reading of 10.
    EXPECT_EQ(m_table.m_tableSize, 4 + 3 * sizeof(MIB_IFROW));
    EXPECT_EQ(m_table.SelectedRow().value().dwInOctets, 10u);

    m_table.RefreshTable();
    // The second refresh asks with the learned size and reads 30 into the buffer from loading,
    // whose capacity already held three rows.
    EXPECT_EQ(m_table.SelectedRow().value().dwInOctets, 30u);
    EXPECT_EQ(m_table.m_pTable.get(), buffer);
}

TEST_F(InterfaceTable, ATableThatOutgrowsTheBufferKeepsTheLastRowsThatFitted) {
    FakeIpHelper::rows = {Row("eth0", 100'000'000, 10, 20)};
    ASSERT_TRUE(m_table.LoadInterfaceList());
    // One row reported 864 bytes, so the buffer has room for 864 one-row tables.
    ASSERT_EQ(m_table.m_capacity, 864u * 864u);
    // With 864 bytes for one row, sizeof(MIB_IFROW) is 860, so fits is (746,496 - 4) / 860 = 868
    // rows.
    const std::size_t fits = (m_table.m_capacity - 4) / sizeof(MIB_IFROW);

    // More rows than fit: the refresh is refused and the old rows stay.
    FakeIpHelper::rows.resize(fits + 1, Row("veth", 625'000'000, 0, 0));
    FakeIpHelper::rows[0].dwInOctets = 99;
    m_table.RefreshTable();
    // The recorded size still grows to the full need, although the rows are not read.
    EXPECT_EQ(m_table.m_tableSize, 4 + (fits + 1) * sizeof(MIB_IFROW));
    ASSERT_TRUE(m_table.SelectedRow().has_value());
    EXPECT_EQ(m_table.SelectedRow().value().dwInOctets, 10u);

    // As many as fit: the same buffer takes them.
    FakeIpHelper::rows.resize(fits);
    // fits rows need no more than the capacity, so the refresh reads them and row 0 shows 99.
    m_table.RefreshTable();
    ASSERT_TRUE(m_table.SelectedRow().has_value());
    EXPECT_EQ(m_table.SelectedRow().value().dwInOctets, 99u);
}

TEST_F(InterfaceTable, ATableThatShrankBelowTheMappedRowOffersNoRowUntilItGrowsBack) {
    SixRows();
    m_table.m_selected = 2;  // row 4
    ASSERT_TRUE(m_table.LoadInterfaceList());
    const auto six = FakeIpHelper::rows;

    // Four rows leave indices 0 to 3, so the mapped row 4 is past the end and SelectedRow is
    // expected to give nothing.
    FakeIpHelper::rows.resize(4);
    m_table.RefreshTable();
    EXPECT_FALSE(m_table.SelectedRow().has_value());

    // With six rows again the same mapping gives row 4 back without reloading the list.
    FakeIpHelper::rows = six;
    m_table.RefreshTable();
    ASSERT_TRUE(m_table.SelectedRow().has_value());
    EXPECT_EQ(m_table.SelectedRow().value().dwInOctets, 5000u);
}

TEST_F(InterfaceTable, ANewChoiceResetsTheMeterBaselineAndIsStoredAsADword) {
    SixRows();
    ASSERT_TRUE(m_table.LoadInterfaceList());
    m_meter.m_rateIn = 42;
    m_meter.m_peak = 250;
    m_meter.m_topLabel = "25.0%";

    // The counters move on before the choice: the baseline is taken from a fresh reading.
    FakeIpHelper::rows[4].dwInOctets = 123'456;
    FakeIpHelper::rows[4].dwOutOctets = 654'321;
    m_list.selected = 2;
    m_table.OnAdapterSelChange();

    EXPECT_EQ(m_table.m_selected, 2);
    EXPECT_EQ(m_meter.m_lastInOctets, 123'456u);
    EXPECT_EQ(m_meter.m_lastOutOctets, 654'321u);
    // The divisor is the link speed shifted right by 13 bits: 100,000,000 >> 13 = 12,207. The
    // rate, peak and top label are left unchanged.
    EXPECT_EQ(m_meter.m_divisor, 100'000'000u >> 13);
    EXPECT_EQ(m_meter.m_rateIn, 42);
    EXPECT_EQ(m_meter.m_peak, 250);
    EXPECT_EQ(m_meter.m_topLabel, "25.0%");
    // The stored value is the line index 2, not the row index 4, as a REG_DWORD.
    EXPECT_EQ(StoredNetwork(), std::pair(DWORD{win::REG_DWORD}, DWORD{2}));

    m_list.selected = 0;
    m_table.OnAdapterSelChange();
    EXPECT_EQ(StoredNetwork(), std::pair(DWORD{win::REG_DWORD}, DWORD{0}));
    EXPECT_EQ(m_meter.m_divisor, 1'000'000'000u >> 13);
}

TEST_F(InterfaceTable, ChoosingTheSameLineAgainWritesNothingAndKeepsTheBaseline) {
    SixRows();
    // 7 differs from the line chosen below, so an unchanged 7 shows that nothing was written.
    StoreNetwork(7);
    m_table.m_selected = 1;
    ASSERT_TRUE(m_table.LoadInterfaceList());
    // The baseline takes wlan0's in-counter of 3000 before the test moves it to 999,999.
    m_meter.ResetBaseline(*m_table.SelectedRow());
    const int callsBefore = FakeIpHelper::ifTableCalls;

    struct stat before {};
    ASSERT_EQ(::stat(UserHive().c_str(), &before), 0);
    FakeIpHelper::rows[3].dwInOctets = 999'999;
    m_list.selected = 1;
    m_table.OnAdapterSelChange();

    struct stat after {};
    ASSERT_EQ(::stat(UserHive().c_str(), &after), 0);
    // An equal inode and modification time show the hive file was neither replaced nor rewritten.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(StoredNetwork(), std::pair(DWORD{win::REG_DWORD}, DWORD{7}));
    EXPECT_EQ(m_meter.m_lastInOctets, 3000u);
    // No GetIfTable call was made either, so the baseline keeps 3000.
    EXPECT_EQ(FakeIpHelper::ifTableCalls, callsBefore);
}

TEST_F(InterfaceTable, ANewChoiceStaysInEffectWhenTheKeyCannotBeCreated) {
    SixRows();
    ASSERT_TRUE(m_table.LoadInterfaceList());
    // The configuration folder is a plain file: no hive can be written below it.
    const std::string blocker = m_dir + "/config";
    // XDG_CONFIG_HOME names this path, so a plain file here stops the hive's folder and file from
    // being made.
    std::ofstream(blocker) << "not a folder";

    m_list.selected = 1;
    m_table.OnAdapterSelChange();
    EXPECT_EQ(m_table.m_selected, 1);
    EXPECT_EQ(m_meter.m_lastInOctets, 3000u);
    EXPECT_EQ(m_meter.m_divisor, 1u);  // wlan0 reports no speed
    EXPECT_FALSE(StoredNetwork().has_value());
    EXPECT_TRUE(std::filesystem::is_regular_file(blocker));
}

TEST_F(InterfaceTable, TheListStopsAtTwoHundredAndFiftySixLines) {
    // None of the "veth" names matches a hidden pattern, so every row is usable.
    for (int i = 0; i < 300; ++i) {
        FakeIpHelper::rows.push_back(Row("veth" + std::to_string(i), 10'000'000));
    }
    m_table.m_selected = 255;
    ASSERT_TRUE(m_table.LoadInterfaceList());
    // 300 usable rows give 256 lines; the last, veth255, still maps to row 255 and can be
    // selected.
    ASSERT_EQ(m_list.lines.size(), 256u);
    EXPECT_EQ(m_list.lines.back(), " veth255 9 Mb");
    EXPECT_EQ(m_table.m_rowMap[255], 255);
    EXPECT_EQ(m_list.selected, 255);
}

}  // namespace
