// Detection of the known clients over real hives: the ones real Wine wrote (tests/data/wine),
// values in our own store, and prefix hives in Wine's format made here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "catalogue/findp2pdlg.h"
#include "catalogue/knownclients.h"
#include "cataloguetesting.h"

namespace {

namespace fs = std::filesystem;
using cattest::HiveValue;
using win::HKEY_CURRENT_USER;
using win::HKEY_LOCAL_MACHINE;

// Ends in a backslash, so appending a key name gives the full path: kUninstall + "Ares" names the
// Ares key under Uninstall.
constexpr const char* kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Finds a client's row by a linear search of the table by name.
std::size_t Row(const std::string& name) {
    const auto& clients = KnownClients();
    for (std::size_t i = 0; i < clients.size(); ++i) {
        if (name == clients[i].name) {
            return i;
        }
    }
    // An unknown name records a failure but still returns row 0, so the caller's checks go on and
    // then apply to the first row.
    ADD_FAILURE() << "no client " << name;
    return 0;
}

// Every row detected in one pass: name -> path.
std::map<std::string, std::string> DetectAll() {
    // A fresh holder for each pass: a failed Detect keeps whatever path the holder had (see the
    // 256-byte test), so only a new holder makes an empty path for undetected rows a rule.
    CFindP2PDlg holder;
    std::map<std::string, std::string> found;
    for (std::size_t row = 0; row < kKnownClientCount; ++row) {
        if (holder.Detect(row)) {
            // Keyed by name, so the map comes out in name order. ElementsAre in the fixture test
            // relies on this.
            found[KnownClients()[row].name] = holder.Path(row);
        } else {
            // Holds only because the holder is new. A reused holder could still show a path from
            // an earlier success.
            EXPECT_EQ(holder.Path(row), "") << KnownClients()[row].name;
        }
    }
    return found;
}

using Detection = cattest::HomeTest;

TEST_F(Detection, NothingInstalledDetectsNothing) {
    // SetUp gave an empty home with no prefixes and nothing in our store, so no row is detected.
    EXPECT_THAT(DetectAll(), testing::IsEmpty());
    // The fixture goes into the default ~/.wine while $WINEPREFIX names a folder that does not
    // exist. All five rows are still found, so a missing $WINEPREFIX folder does not stop the
    // default prefix from being searched.
    InstallWineFixture(m_home / ".wine");
    ::setenv("WINEPREFIX", (m_home / "nowhere").c_str(), 1);
    EXPECT_EQ(DetectAll().size(), 5u) << "the fixture prefix is found without $WINEPREFIX";
}

// The hives real Wine wrote: a 32-bit installer's keys under Wow6432Node, a native one, and
// the user's keys.
TEST_F(Detection, HivesWrittenByWine) {
    // Exactly these five pairs, in name order; any extra row detected from the fixture fails the
    // match.
    InstallWineFixture(m_home / ".wine");
    EXPECT_THAT(
        DetectAll(),
        testing::ElementsAre(testing::Pair("AresGalaxy", "C:\\Apps\\Ares\\Ares.exe"),
                             testing::Pair("BitComet", "C:\\Program Files\\BitComet\\BitComet.exe"),
                             testing::Pair("DC++", "C:\\Program Files\\DC++\\DCPlusPlus.exe"),
                             testing::Pair("LimeWire", "C:\\Program Files\\LimeWire\\LimeWire.exe"),
                             testing::Pair("Vuze", "C:\\Program Files\\Vuze\\Azureus.exe")));
}

// Each row by each of its lookups, with its treatment and path format, the value written into
// our own store.
TEST_F(Detection, EveryLookupWithItsTreatmentAndFormat) {
    const struct Case {
        const char* client;
        win::HKEY hive;
        std::string key;
        const char* value;
        const char* text;
        const char* path;
    } cases[] = {
        {"AresGalaxy", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Ares", "UninstallString",
         "\"C:\\Apps\\Ares\\uninstall.exe\"", "C:\\Apps\\Ares\\Ares.exe"},
        {"AresGalaxy", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Ares", "UninstallString",
         "C:\\Apps\\Ares\\uninstall.exe", ":\\Apps\\Ares\\Ares.exe"},
        {"AresGalaxy", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Ares Galaxy Classic",
         "DisplayIcon", "\"C:\\Ares\\Ares.exe\",0", "\"C:\\Ares\\Ares.exe\",0"},
        {"Vuze", HKEY_CURRENT_USER, "Software\\Azureus", "exec", "C:\\V\\Azureus.exe",
         "C:\\V\\Azureus.exe"},
        {"BearFlix", HKEY_LOCAL_MACHINE, "Software\\BearFlix", "InstallDir", "C:\\BF",
         "C:\\BF\\BearFlix.exe"},
        {"BearShare", HKEY_LOCAL_MACHINE, "Software\\BearShare", "InstallDir", "C:\\BS",
         "C:\\BS\\BearShare.exe"},
        {"BearShare", HKEY_CURRENT_USER, "Software\\BearShare\\General", "Home", "C:\\Home",
         "C:\\Home\\BearShare.exe"},
        {"BitComet", HKEY_CURRENT_USER, "Software\\BitComet", "", "C:\\BC", "C:\\BC\\BitComet.exe"},
        {"BitTorrent", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "BitTorrent",
         "InstallLocation", "C:\\BT", "C:\\BT\\bittorrent.exe"},
        {"DC++", HKEY_LOCAL_MACHINE, "SOFTWARE\\DC++", "Install_Dir", "C:\\DC",
         "C:\\DC\\DCPlusPlus.exe"},
        {"Emule", HKEY_CURRENT_USER, "Software\\eMule", "Install Path", "C:\\eMule\\",
         "C:\\eMule\\\\eMule.exe"},
        {"Edonkey", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "eDonkey2000", "DisplayIcon",
         "\"C:\\ED\\eDonkey.exe\"", "C:\\ED\\eDonkey.exe"},
        {"Edonkey", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "eDonkey2000", "DisplayIcon",
         "C:\\ED\\eDonkey.exe", ":\\ED\\eDonkey.ex"},
        {"Edonkey", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "eDonkey2000", "DisplayIcon", "",
         ""},
        {"FrostWire", HKEY_LOCAL_MACHINE, "SOFTWARE\\FrostWire", "", "C:\\FW",
         "C:\\FW\\FrostWire.exe"},
        {"Imesh", HKEY_CURRENT_USER, "Software\\iMesh\\General", "Home", "C:\\IM",
         "C:\\IM\\iMesh.exe"},
        {"Kazaa", HKEY_CURRENT_USER, "Software\\Kazaa\\Settings", "SearchDir",
         "C:\\Apps\\Kazaa\\My Shared Folder", "C:\\Apps\\Kazaa\\Kazaa.exe"},
        {"LimeWire", HKEY_LOCAL_MACHINE, "Software\\LimeWire", "InstallDir", "C:\\LW",
         "C:\\LW\\LimeWire.exe"},
        {"Morpheus", HKEY_LOCAL_MACHINE, "Software\\Morpheus", "Install_Dir", "C:\\MO",
         "C:\\MO\\morpheus.exe"},
        {"Shareaza", HKEY_CURRENT_USER, "Software\\Shareaza\\Shareaza", "Path",
         "%ProgramFiles%\\Shareaza", "%ProgramFiles%\\Shareaza\\Shareaza.exe"},
        {"uTorrent", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "uTorrent", "InstallLocation",
         "C:\\UT", "C:\\UT\\uTorrent.exe"},
        {"Warez", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Warez P2P Client", "DisplayIcon",
         "C:\\W1\\warez.exe", "C:\\W1\\warez.exe"},
        {"Warez", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Warez", "DisplayIcon",
         "C:\\W2\\warez.exe", "C:\\W2\\warez.exe"},
        {"WinMx", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "WinMX", "UninstallString",
         "C:\\WinMX\\uninst.exe", "C:\\WinMX\\WinMX.exe"},
        {"WinMx", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "WinMX MP3_is1", "InstallLocation",
         "C:\\Apps\\WinMX MP3\\", "C:\\Apps\\WinMX MP3\\WinMX MP3.exe"},
        {"WinMx", HKEY_LOCAL_MACHINE, "SOFTWARE\\WinMX Music", "InstallApp", "C:\\WM",
         "C:\\WM\\WinMX Music.exe"},
        // A value without a backslash names no folder: the cut finds nothing to cut at.
        {"Kazaa", HKEY_CURRENT_USER, "Software\\Kazaa\\Settings", "SearchDir", "Shared", nullptr},
        {"AresGalaxy", HKEY_LOCAL_MACHINE, std::string(kUninstall) + "Ares", "UninstallString", "",
         nullptr},
    };
    // Each case is labelled in the failure output by client, key and text.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " " + c.key + " = " + c.text);
        // Tearing down and setting up again gives each case a new empty home, so a value stored by
        // an earlier case cannot answer this one.
        TearDown();
        SetUp();
        // StoreValue passes text.size() + 1 bytes, so the terminator is part of the stored data.
        StoreValue(c.hive, c.key, c.value, c.text);
        CFindP2PDlg holder;
        const std::size_t row = Row(c.client);
        // Detect must succeed exactly when a path is expected.
        EXPECT_EQ(holder.Detect(row), c.path != nullptr);
        // With a fresh holder, a failed detection leaves the path empty.
        EXPECT_EQ(holder.Path(row), c.path != nullptr ? c.path : "");
        // No other row reads that value.
        EXPECT_EQ(DetectAll().size(), c.path != nullptr ? 1u : 0u);
    }
}

// Rows with several lookups take the first that reads, in table order; a key that opens
// without the value lets the next lookup decide.
TEST_F(Detection, SeveralLookupsInTableOrder) {
    // The two WinMX uninstall key names, reused by several cases below.
    const std::string winmx = std::string(kUninstall) + "WinMX";
    const std::string mp3 = std::string(kUninstall) + "WinMX MP3_is1";
    // The machine values go into the prefix's system.reg. The user values go into user.reg, which
    // MakePrefix writes only when the list is not empty. Cases show the order: BearShare's machine
    // key without InstallDir falls through to the user Home; a quoted Ares UninstallString beats
    // the Ares Galaxy Classic icon; WinMX, then WinMX MP3, then WinMX Music; keys holding only
    // "Other" detect nothing.
    const struct Case {
        const char* client;
        std::vector<HiveValue> machine;
        std::vector<HiveValue> user;
        const char* path;
    } cases[] = {
        {"BearShare",
         {{"Software\\BearShare", "Other", "x"}},
         {{"Software\\BearShare\\General", "Home", "C:\\Home"}},
         "C:\\Home\\BearShare.exe"},
        {"BearShare",
         {{"Software\\BearShare", "InstallDir", "C:\\Machine"}},
         {{"Software\\BearShare\\General", "Home", "C:\\Home"}},
         "C:\\Machine\\BearShare.exe"},
        {"AresGalaxy",
         {{std::string(kUninstall) + "Ares Galaxy Classic", "DisplayIcon", "C:\\AGC\\a.exe"}},
         {},
         "C:\\AGC\\a.exe"},
        {"AresGalaxy",
         {{std::string(kUninstall) + "Ares Galaxy Classic", "DisplayIcon", "C:\\AGC\\a.exe"},
          {std::string(kUninstall) + "Ares", "UninstallString", "\"C:\\A\\u.exe\""}},
         {},
         "C:\\A\\Ares.exe"},
        {"Warez",
         {{std::string(kUninstall) + "Warez", "DisplayIcon", "C:\\W2.exe"},
          {std::string(kUninstall) + "Warez P2P Client", "Other", "x"}},
         {},
         "C:\\W2.exe"},
        {"WinMx",
         {{"SOFTWARE\\WinMX Music", "InstallApp", "C:\\WM"},
          {mp3, "InstallLocation", "C:\\Apps\\WinMX MP3\\"}},
         {},
         "C:\\Apps\\WinMX MP3\\WinMX MP3.exe"},
        {"WinMx",
         {{"SOFTWARE\\WinMX Music", "InstallApp", "C:\\WM"},
          {mp3, "InstallLocation", "C:\\Apps\\WinMX MP3\\"},
          {winmx, "UninstallString", "C:\\WinMX\\uninst.exe"}},
         {},
         "C:\\WinMX\\WinMX.exe"},
        {"WinMx",
         {{"SOFTWARE\\WinMX Music", "InstallApp", "C:\\WM"}},
         {},
         "C:\\WM\\WinMX Music.exe"},
        {"WinMx", {{winmx, "Other", "x"}, {mp3, "Other", "x"}}, {}, nullptr},
    };
    // The trace names the client and its expected path, or "not installed".
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.client) + " -> " + (c.path ? c.path : "not installed"));
        TearDown();
        SetUp();
        // Each case gets its own ~/.wine made from that case's values, in Wine's hive format
        // rather than our own store.
        MakePrefix(m_home / ".wine", c.machine, c.user);
        CFindP2PDlg holder;
        // Row is looked up once for Detect and once more for Path; both calls give the same index.
        EXPECT_EQ(holder.Detect(Row(c.client)), c.path != nullptr);
        EXPECT_EQ(holder.Path(Row(c.client)), c.path != nullptr ? c.path : "");
    }
}

// 256 bytes with the terminator are read; 257 make the lookup fail, so the next one decides.
TEST_F(Detection, ValuesUpTo256BytesWithTheirTerminator) {
    // "C:\" is 3 characters, plus 252 f's, makes 255, so with its terminator it is exactly 256
    // bytes. tooLong adds one more, making 257.
    const std::string fits = "C:\\" + std::string(255 - 3, 'f');
    const std::string tooLong = fits + "g";
    StoreValue(HKEY_CURRENT_USER, "Software\\Azureus", "exec", fits);
    // BearShare's machine lookup fails on length, so its user Home lookup decides.
    StoreValue(HKEY_LOCAL_MACHINE, "Software\\BearShare", "InstallDir", tooLong);
    StoreValue(HKEY_CURRENT_USER, "Software\\BearShare\\General", "Home", "C:\\Home");
    // LimeWire's too-long value is its only one here, so nothing answers and the row is not
    // detected.
    StoreValue(HKEY_LOCAL_MACHINE, "Software\\LimeWire", "InstallDir", tooLong);
    CFindP2PDlg holder;
    EXPECT_TRUE(holder.Detect(Row("Vuze")));
    EXPECT_EQ(holder.Path(Row("Vuze")), fits);
    EXPECT_TRUE(holder.Detect(Row("BearShare")));
    EXPECT_EQ(holder.Path(Row("BearShare")), "C:\\Home\\BearShare.exe");
    EXPECT_FALSE(holder.Detect(Row("LimeWire")));
    // Characters beyond ASCII count by their bytes (here two each).
    const std::string accents = "\xc3\xa9\xc3\xa9";
    // 3 + 248 ASCII characters plus two 2-byte accents is 255 bytes, 256 with the terminator. The
    // next value has one more x, making 257.
    const std::string fitsInBytes = "C:\\" + std::string(248, 'x') + accents;
    StoreValue(HKEY_CURRENT_USER, "Software\\Azureus", "exec", fitsInBytes);
    // The same holder is reused; each Detect reads the store again, so the rewritten value counts.
    EXPECT_TRUE(holder.Detect(Row("Vuze")));
    StoreValue(HKEY_CURRENT_USER, "Software\\Azureus", "exec",
               "C:\\" + std::string(249, 'x') + accents);
    EXPECT_FALSE(holder.Detect(Row("Vuze")));
    // The path set by the success on the 248-character value survives the failed detection.
    EXPECT_EQ(holder.Path(Row("Vuze")), fitsInBytes) << "a failed detection keeps the path";
}

// Detecting twice with the same value gives the same path, not one built on the last. A changed
// value replaces the path entirely.
TEST_F(Detection, RepeatedDetectReplacesThePath) {
    StoreValue(HKEY_CURRENT_USER, "Software\\BitComet", "", "C:\\First");
    CFindP2PDlg holder;
    const std::size_t row = Row("BitComet");
    ASSERT_TRUE(holder.Detect(row));
    ASSERT_TRUE(holder.Detect(row));
    EXPECT_EQ(holder.Path(row), "C:\\First\\BitComet.exe");
    StoreValue(HKEY_CURRENT_USER, "Software\\BitComet", "", "C:\\Second");
    ASSERT_TRUE(holder.Detect(row));
    EXPECT_EQ(holder.Path(row), "C:\\Second\\BitComet.exe");
}

// The prefixes answer in their order; our own store answers before all of them.
TEST_F(Detection, PrefixesAnswerInTheirOrder) {
    // A Bottles prefix holding machine and user hives. Its eMule value comes from user.reg.
    const fs::path bottle = m_home / ".local/share/bottles/bottles/Games";
    MakePrefix(bottle,
               {{"Software\\LimeWire", "InstallDir", "C:\\Bottle\\LimeWire"},
                {"SOFTWARE\\DC++", "Install_Dir", "C:\\Bottle\\DC"}},
               {{"Software\\eMule", "Install Path", "C:\\Bottle\\eMule"}});
    // DC++ is in both this prefix and the bottle. The result below expects ~/.wine's, so ~/.wine
    // answers before Bottles.
    MakePrefix(m_home / ".wine", {{"SOFTWARE\\DC++", "Install_Dir", "C:\\Wine\\DC"},
                                  {"SOFTWARE\\FrostWire", "", "C:\\Wine\\FW"}});
    MakePrefix(m_home / ".PlayOnLinux/wineprefix/P2P",
               {{"Software\\Morpheus", "Install_Dir", "C:\\POL\\Morpheus"}});
    // Morpheus is in both this prefix and the PlayOnLinux one. The PlayOnLinux value is expected,
    // so it answers before ~/.local/share/wineprefixes.
    MakePrefix(m_home / ".local/share/wineprefixes/tricks",
               {{"Software\\Morpheus", "Install_Dir", "C:\\Tricks\\Morpheus"},
                {"Software\\BearFlix", "InstallDir", "C:\\Tricks\\BearFlix"}});
    auto found = DetectAll();
    EXPECT_EQ(found["LimeWire"], "C:\\Bottle\\LimeWire\\LimeWire.exe");
    EXPECT_EQ(found["Emule"], "C:\\Bottle\\eMule\\eMule.exe");
    EXPECT_EQ(found["DC++"], "C:\\Wine\\DC\\DCPlusPlus.exe");
    EXPECT_EQ(found["FrostWire"], "C:\\Wine\\FW\\FrostWire.exe");
    EXPECT_EQ(found["Morpheus"], "C:\\POL\\Morpheus\\morpheus.exe");
    EXPECT_EQ(found["BearFlix"], "C:\\Tricks\\BearFlix\\BearFlix.exe");
    // Six rows: each client written above, counted once whichever prefix answered.
    EXPECT_EQ(found.size(), 6u);

    // $WINEPREFIX comes first; our own store before every prefix.
    const fs::path chosen =
        MakePrefix(m_home / "chosen", {{"SOFTWARE\\DC++", "Install_Dir", "C:\\Chosen\\DC"}});
    ::setenv("WINEPREFIX", chosen.c_str(), 1);
    // The prefix named by $WINEPREFIX now wins over ~/.wine's DC++.
    EXPECT_EQ(DetectAll()["DC++"], "C:\\Chosen\\DC\\DCPlusPlus.exe");
    // A value in our own store then wins over $WINEPREFIX too.
    StoreValue(HKEY_LOCAL_MACHINE, "SOFTWARE\\DC++", "Install_Dir", "C:\\Ours");
    EXPECT_EQ(DetectAll()["DC++"], "C:\\Ours\\DCPlusPlus.exe");
}

// Prefixes that cannot be read well hold up nothing: detection reads what it can.
TEST_F(Detection, DamagedPrefixesAreReadAsFarAsTheyGo) {
    // A truncated hive: the keys before the cut are there.
    const fs::path truncated = MakePrefix(m_home / ".local/share/bottles/bottles/a-truncated",
                                          {{"Software\\BearFlix", "InstallDir", "C:\\BF"},
                                           {"Software\\LimeWire", "InstallDir", "C:\\LW"}});
    {
        std::string text;
        std::ifstream in(truncated / "system.reg", std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
        // The search text is 20 characters long, so cutting at cut + 20 keeps it whole. The file
        // then ends right after LW, with the value's closing quote missing.
        const auto cut = text.find("\"InstallDir\"=\"C:\\\\LW");
        ASSERT_NE(cut, std::string::npos);
        std::ofstream(truncated / "system.reg", std::ios::binary | std::ios::trunc)
            << text.substr(0, cut + 20);
    }
    // A binary hive, a folder in place of a hive, a FIFO in place of a hive.
    const fs::path binary = m_home / ".local/share/bottles/bottles/b-binary";
    // A folder whose system.reg is bytes that are not hive text; no user.reg is written.
    fs::create_directories(binary);
    {
        std::ofstream out(binary / "system.reg", std::ios::binary);
        for (int i = 0; i < 100000; ++i) {
            // Keeping only the low byte of each product gives values from 0 to 255.
            out.put(static_cast<char>((i * 7919) & 0xFF));
        }
    }
    const fs::path folder = m_home / ".local/share/bottles/bottles/c-folder";
    // A directory takes the place of system.reg. user.reg stops inside an unclosed key header, so
    // Vuze must not be found from it.
    fs::create_directories(folder / "system.reg");
    std::ofstream(folder / "user.reg") << "WINE REGISTRY Version 2\n[Software\\\\Azureus\n\"exec\"";
    const fs::path fifo = m_home / ".local/share/bottles/bottles/d-fifo";
    fs::create_directories(fifo);
    // Opening a FIFO for reading blocks until a writer appears. For the test to end, detection
    // must not hang on this file.
    ASSERT_EQ(::mkfifo((fifo / "system.reg").c_str(), 0600), 0);
    std::ofstream(fifo / "user.reg") << "WINE REGISTRY Version 2\n";
    // A drive link loop.
    const fs::path loop = MakePrefix(m_home / ".local/share/bottles/bottles/e-loop",
                                     {{"Software\\Morpheus", "Install_Dir", "C:\\MO"}});
    fs::remove(loop / "dosdevices" / "c:");
    // c: now links to itself, a loop. Morpheus is still expected from this prefix's hive.
    fs::create_symlink("c:", loop / "dosdevices" / "c:");
    // A hive of tens of megabytes after them all.
    const fs::path big = m_home / ".local/share/wineprefixes/big";
    fs::create_directories(big);
    {
        std::ofstream out(big / "system.reg", std::ios::binary);
        // The header of Wine's format, so the file reads as a real hive rather than as damage.
        out << "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n";
        for (int i = 0; i < 250000; ++i) {
            // Each filler key is about 135 bytes: 22 characters of key name, the number twice, 80
            // v's and Wine's markup. 250000 of them come to some 34 MB.
            out << "[Software\\\\Filler\\\\Key" << i << "] 1\n#time=1\n\"Value\"=\"" << i
                << std::string(80, 'v') << "\"\n\n";
        }
        // FrostWire's key is the last in the file, so finding it shows that the whole hive was
        // read. "@" is the default value.
        out << "[Software\\\\FrostWire] 1\n@=\"C:\\\\FW\"\n";
    }
    // 20u << 20 is 20 MiB, or 20971520 bytes: a floor that the filler keys must pass.
    ASSERT_GT(fs::file_size(big / "system.reg"), 20u << 20);

    const auto found = DetectAll();
    EXPECT_EQ(found.at("BearFlix"), "C:\\BF\\BearFlix.exe");
    EXPECT_EQ(found.count("LimeWire"), 0u) << "the value cut off in the middle";
    EXPECT_EQ(found.at("Morpheus"), "C:\\MO\\morpheus.exe");
    EXPECT_EQ(found.at("FrostWire"), "C:\\FW\\FrostWire.exe");
    // Exactly three rows: BearFlix before the cut, Morpheus despite the loop, and FrostWire after
    // the filler. The damaged prefixes add nothing.
    EXPECT_EQ(found.size(), 3u);
}

}  // namespace
