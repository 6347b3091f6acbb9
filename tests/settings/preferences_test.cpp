/*
 * Tests how preferences are kept in an emulated registry key under the current user, how autostart
 * at login is switched on and off, and how texts become numbers. Each test sets HOME,
 * XDG_CONFIG_HOME and WINEPREFIX to its own temporary folder, so the store file and the autostart
 * entry are created only there. Store and Stored write and read raw typed values directly, so the
 * tests can check what ReadPreferences makes of any bytes and what WritePreferences leaves behind.
 * The run-entry tests check the desktop entry with desktop-file-validate and split its command
 * line back into the program path and the switch.
 */
#include "settings/preferences.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry/autostart.h"
#include "platform/registry/registry.h"
#include "platform/shell/cmdline.h"
#include "tests/settings/settingstesting.h"

namespace {

namespace fsys = std::filesystem;

// The key under HKEY_CURRENT_USER that ReadPreferences and WritePreferences use; Store and Stored
// open the same one.
constexpr const char* kProductKey = "SOFTWARE\\Fleetwing";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Each test has its own configuration folder: the real store, in a place of its own.
class Preferences : public TempFolderTest {
protected:
    // The base SetUp runs first because it provides m_dir. The variables are then set before any
    // test reads or writes the store.
    void SetUp() override {
        TempFolderTest::SetUp();
        ::setenv("HOME", m_dir.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir + "/config").c_str(), 1);
        ::setenv("WINEPREFIX", (m_dir + "/wine").c_str(), 1);
    }

    // Creates the key if needed and writes the bytes unchanged with the given type, so values of
    // any type or length can be planted.
    static void Store(const char* name, win::DWORD type, const std::vector<win::BYTE>& data) {
        win::HKEY key = nullptr;
        ASSERT_EQ(win::RegCreateKeyEx(win::HKEY_CURRENT_USER, kProductKey, 0, nullptr,
                                      win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr,
                                      &key, nullptr),
                  win::ERROR_SUCCESS);
        ASSERT_EQ(win::RegSetValueEx(key, name, 0, type, data.data(),
                                     static_cast<win::DWORD>(data.size())),
                  win::ERROR_SUCCESS);
        win::RegCloseKey(key);
    }

    // The stored type and data of a value of the product key; type 0 and no data when absent.
    static std::pair<win::DWORD, std::vector<win::BYTE>> Stored(const char* name) {
        win::HKEY key = nullptr;
        if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kProductKey, 0, win::KEY_READ, &key) !=
            win::ERROR_SUCCESS) {
            return {};
        }
        win::DWORD type = 0;
        std::vector<win::BYTE> data(64);
        auto size = static_cast<win::DWORD>(data.size());
        if (win::RegQueryValueEx(key, name, nullptr, &type, data.data(), &size) !=
            win::ERROR_SUCCESS) {
            size = 0;
            type = 0;
        }
        data.resize(size);
        win::RegCloseKey(key);
        return {type, data};
    }

    // Little-endian bytes of a REG_DWORD: 12 gives {0x0c, 0, 0, 0} and 0xFFFFFFFB gives {0xfb,
    // 0xff, 0xff, 0xff}.
    static std::vector<win::BYTE> Dword(std::uint32_t value) {
        return {static_cast<win::BYTE>(value), static_cast<win::BYTE>(value >> 8),
                static_cast<win::BYTE>(value >> 16), static_cast<win::BYTE>(value >> 24)};
    }

    std::string AutostartEntry() const { return m_dir + "/config/autostart/Fleetwing.desktop"; }
};

// Defaults are 12, 7, 0 and 0. WritePreferences takes the period and accelerate values as text and
// the combo as an index, and stores three DWORDs. The hive file then shows them in hex, with 12 as
// 0000000c. Network is not written.
TEST_F(Preferences, WithoutTheKeyDefaultsAndTheFirstSaveCreatesIt) {
    const StoredPreferences stored = ReadPreferences();
    EXPECT_EQ(stored.checkPeriodNum, 12);
    EXPECT_EQ(stored.accelerateN, 7);
    EXPECT_EQ(stored.checkPeriodCombo, 0);
    EXPECT_EQ(stored.network, 0);
    EXPECT_FALSE(fsys::exists(m_dir + "/config/fleetwing/user.reg"));  // reading creates nothing

    WritePreferences("12", 0, "7");
    EXPECT_EQ(Stored("CheckPeriodNum"), std::make_pair(win::REG_DWORD, Dword(12)));
    EXPECT_EQ(Stored("CheckPeriodCombo"), std::make_pair(win::REG_DWORD, Dword(0)));
    EXPECT_EQ(Stored("AccelerateN"), std::make_pair(win::REG_DWORD, Dword(7)));
    EXPECT_EQ(Stored("Network").first, 0u);  // not the preferences' to write
    const std::string hive = Get(m_dir + "/config/fleetwing/user.reg");
    EXPECT_NE(hive.find("\"CheckPeriodNum\"=dword:0000000c"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"AccelerateN\"=dword:00000007"), std::string::npos) << hive;
}

// Each value is read as 4 bytes over its default, whatever its type.
TEST_F(Preferences, ValuesReadAsFourBytesWhateverTheirType) {
    struct Case {
        const char* what;
        win::DWORD type;
        std::vector<win::BYTE> data;
        std::int32_t checkPeriodNum;  // default 12
        std::int32_t network;         // default 0
    };
    // Up to 4 bytes are copied over the little-endian default. "1" with its terminator replaces
    // the low two bytes of 12, giving 0x31 = 49. "12" gives 0x3231. Data of more than 4 bytes, or
    // of none, leaves the default.
    const std::vector<Case> cases = {
        {"dword -5", win::REG_DWORD, Dword(0xFFFFFFFBu), -5, -5},
        {"dword 3", win::REG_DWORD, Dword(3), 3, 3},
        {"string \"1\"", win::REG_SZ, {'1', 0}, 49, 49},
        {"string \"12\"", win::REG_SZ, {'1', '2', 0}, 0x3231, 0x3231},
        {"string too long", win::REG_SZ, {'1', '2', '3', '4', 0}, 12, 0},
        {"two bytes over the default", win::REG_BINARY, {0x01, 0x02}, 0x0201, 0x0201},
        {"no bytes", win::REG_BINARY, {}, 12, 0},
        {"eight bytes", win::REG_BINARY, {1, 2, 3, 4, 5, 6, 7, 8}, 12, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Store("CheckPeriodNum", c.type, c.data);
        Store("Network", c.type, c.data);
        const StoredPreferences stored = ReadPreferences();
        EXPECT_EQ(stored.checkPeriodNum, c.checkPeriodNum);
        EXPECT_EQ(stored.network, c.network);
        EXPECT_EQ(stored.accelerateN, 7);
    }
}

// What the console holds goes back to the store unchanged: -5 stays -5.
TEST_F(Preferences, RoundTripThroughTheStore) {
    // The stored -5 reads as -5. It is written back through text, and the stored bytes must come
    // out identical. Network is not rewritten, so it keeps its REG_SZ type.
    Store("CheckPeriodNum", win::REG_DWORD, Dword(0xFFFFFFFBu));
    Store("AccelerateN", win::REG_DWORD, Dword(250));
    Store("CheckPeriodCombo", win::REG_DWORD, Dword(2));
    Store("Network", win::REG_SZ, {'1', 0});
    const StoredPreferences stored = ReadPreferences();
    EXPECT_EQ(stored.network, 49);
    WritePreferences(std::to_string(stored.checkPeriodNum), stored.checkPeriodCombo,
                     std::to_string(stored.accelerateN));
    EXPECT_EQ(Stored("CheckPeriodNum"), std::make_pair(win::REG_DWORD, Dword(0xFFFFFFFBu)));
    EXPECT_EQ(Stored("AccelerateN"), std::make_pair(win::REG_DWORD, Dword(250)));
    EXPECT_EQ(Stored("CheckPeriodCombo"), std::make_pair(win::REG_DWORD, Dword(2)));
    EXPECT_EQ(Stored("Network"), std::make_pair(win::REG_SZ, std::vector<win::BYTE>{'1', 0}));
}

// Leading whitespace and one sign are skipped, and digits are read until the first non-digit. A
// blank after the sign gives 0. Values beyond the int range clamp to INT_MAX or INT_MIN.
TEST(PreferenceTexts, NumbersByAtoiRules) {
    struct Case {
        const char* text;
        std::int32_t value;
    };
    const std::vector<Case> cases = {
        {"12", 12},
        {"-5", -5},
        {" \t\n+7x", 7},
        {"", 0},
        {"abc", 0},
        {"- 3", 0},
        {"0012", 12},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MAX},
        {"-2147483648", INT_MIN},
        {"-99999999999999", INT_MIN},
        {"99999999999999999999999", INT_MAX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AtoiPrefix(c.text), c.value) << c.text;
    }
}

// Deleting an entry that does not exist is allowed. The entry's Exec line names this test binary
// unquoted with -tray, while Query returns the path in quotes. Any file at the entry's path counts
// as present, whatever its Exec line, and turning the entry off deletes it.
TEST_F(Preferences, RunEntryIsAValidAutostartEntry) {
    EXPECT_FALSE(IsRunEntryPresent());
    SetRunEntry(false);  // deleting a missing entry is no error
    EXPECT_FALSE(IsRunEntryPresent());

    SetRunEntry(true);
    EXPECT_TRUE(IsRunEntryPresent());
    ASSERT_TRUE(fsys::exists(AutostartEntry()));
    EXPECT_EQ(std::system(("desktop-file-validate '" + AutostartEntry() + "'").c_str()), 0)
        << Get(AutostartEntry());
    const std::string self = fsys::read_symlink("/proc/self/exe").string();
    EXPECT_NE(Get(AutostartEntry()).find("\nExec=" + self + " -tray\n"), std::string::npos)
        << Get(AutostartEntry());
    EXPECT_EQ(win::autostart::Query("Fleetwing"), "\"" + self + "\" -tray");

    SetRunEntry(false);
    EXPECT_FALSE(IsRunEntryPresent());
    EXPECT_FALSE(fsys::exists(AutostartEntry()));

    // An entry made by hand, pointing elsewhere, counts as present; turning the entry off
    // removes it.
    fsys::create_directories(m_dir + "/config/autostart");
    Put(AutostartEntry(), "[Desktop Entry]\nType=Application\nName=Mine\nExec=/usr/bin/true\n");
    EXPECT_TRUE(IsRunEntryPresent());
    SetRunEntry(false);
    EXPECT_FALSE(IsRunEntryPresent());
}

// Copies of the program in other folders: the last one to turn the entry on is the one
// started, whatever its path (long, with blanks or quotes); any copy turns it off.
TEST_F(Preferences, RunEntryFromCopiesInOtherFolders) {
    // The folder is grown until its path is over 300 characters. Each folder then gets a copy of
    // the helper binary, which turns the entry on; the latest copy must own the entry, and
    // splitting its command line must give back the exact path.
    std::string longFolder = m_dir + "/copies";
    while (longFolder.size() < 300) {
        longFolder += "/a-rather-long-folder-name";
    }
    const std::vector<std::string> folders = {
        longFolder,
        m_dir + "/with blank",
        m_dir + "/odd \"quote\" and back\\slash",
    };
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        fsys::create_directories(folder);
        const std::string copy = folder + "/fleetwing";
        fsys::copy_file(FW_RUNENTRY_HELPER, copy, fsys::copy_options::overwrite_existing);
        ASSERT_EQ(std::system(("'" + copy + "' on").c_str()), 0);
        ASSERT_TRUE(IsRunEntryPresent());
        EXPECT_EQ(std::system(("desktop-file-validate '" + AutostartEntry() + "'").c_str()), 0)
            << Get(AutostartEntry());
        // The command line that the entry starts names this copy, whole.
        const auto line = win::autostart::Query("Fleetwing");
        ASSERT_TRUE(line.has_value());
        const std::vector<std::string> args = win::cmdline::SplitCommandLine(*line);
        EXPECT_EQ(args, (std::vector<std::string>{copy, "-tray"})) << *line;
    }
    // The first copy switches off an entry made by the last copy, so turning off does not depend
    // on which path the entry names.
    ASSERT_EQ(std::system(("'" + folders.front() + "/fleetwing' off").c_str()), 0);
    EXPECT_FALSE(IsRunEntryPresent());

    // A copy whose file is replaced while it runs (an upgrade) still names its own path.
    const std::string copy = m_dir + "/upgraded/fleetwing";
    fsys::create_directories(m_dir + "/upgraded");
    fsys::copy_file(FW_RUNENTRY_HELPER, copy);
    // The helper's "replaced" mode covers an executable swapped while running, and the entry must
    // still name the path it was started from.
    ASSERT_EQ(std::system(("'" + copy + "' replaced").c_str()), 0);
    EXPECT_EQ(win::autostart::Query("Fleetwing"), "\"" + copy + "\" -tray");
}

// The path is wrapped in double quotes and " -tray" is added. For paths containing quotes or
// backslashes only the round trip through SplitCommandLine is checked, not the exact text.
TEST(RunEntryCommand, QuotesThePathAndAddsTheSwitch) {
    EXPECT_EQ(RunEntryCommand("/opt/fleetwing/fleetwing"), "\"/opt/fleetwing/fleetwing\" -tray");
    EXPECT_EQ(RunEntryCommand("/opt/my apps/fw"), "\"/opt/my apps/fw\" -tray");
    for (const std::string path : {"/a\"b/fw", "/a/fw\\", "/a\\\"/fw"}) {
        EXPECT_EQ(win::cmdline::SplitCommandLine(RunEntryCommand(path)),
                  (std::vector<std::string>{path, "-tray"}))
            << path;
    }
}

}  // namespace
