// The registry over several Wine prefixes: which prefixes there are and in which order they
// answer, values found per key wherever they live, and the prefix hives' index read against
// the full reader on the hives real Wine wrote.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/atomicfile.h"
#include "platform/base/paths.h"
#include "platform/base/unicode.h"
#include "platform/registry/hiveindex.h"
#include "platform/registry/regformat.h"
#include "platform/registry/registry.h"

namespace {

namespace fs = std::filesystem;
using namespace win;

// Runs gzip through a pipe and appends its standard output in 64 KiB chunks until fread returns 0.
// If popen fails, the result is an empty string, which the size and parse assertions of the
// callers then catch.
std::string Gunzip(const std::string& file) {
    std::string text;
    const std::string command = "gzip -dc '" + file + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    char buffer[65536];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, n);
    }
    ::pclose(pipe);
    return text;
}

// Reads in binary mode so CRLF endings and NUL bytes arrive unchanged; a file that cannot be
// opened yields an empty string.
std::string ReadText(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fixture that gives each test a fresh temporary home and points HOME and XDG_CONFIG_HOME into it.
// It clears XDG_DATA_HOME and WINEPREFIX, so prefix discovery sees only the folders the test
// itself creates.
class Prefixes : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/fw-prefixes-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        // The temporary folder is stored in resolved form, so the expected prefix paths built from
        // m_home are spelled the same way as the paths the registry reports.
        m_home = fs::canonical(tmpl);
        ::setenv("HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");
        ::unsetenv("WINEPREFIX");
    }
    // Removing the home removes both the test's prefixes and our own store under .config.
    void TearDown() override { fs::remove_all(m_home); }

    // A prefix whose hive (system.reg or user.reg) holds one string value per entry.
    fs::path Prefix(const fs::path& folder, const char* file,
                    const std::vector<std::array<std::string, 3>>& values = {}) {
        // The hive's root depends only on the file name: user.reg gets the user root, any other
        // name the machine root.
        fs::create_directories(folder);
        const bool user = std::string(file) == "user.reg";
        auto hive = reg::Hive::Empty(user ? "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"
                                          : "REGISTRY\\\\Machine");
        for (const auto& [key, name, text] : values) {
            // Each string is stored as UTF-16LE, low byte first, followed by a two-byte
            // terminator; "ab" becomes 61 00 62 00 00 00.
            reg::Value v{text::ToUtf16(name), REG_SZ, {}};
            for (const char16_t u : text::ToUtf16(text)) {
                v.data.push_back(static_cast<BYTE>(u & 0xFF));
                v.data.push_back(static_cast<BYTE>(u >> 8));
            }
            v.data.insert(v.data.end(), {0, 0});
            // The last argument is the key's time, fixed at 1 so the written files do not vary
            // between runs.
            hive.SetValue(text::ToUtf16(key), v, 1);
        }
        std::ofstream(folder / file, std::ios::binary) << hive.Serialize();
        return folder;
    }

    // Any failure to open the key or query the value gives nullopt, so a missing key and a missing
    // value look the same here. The string is built up to the first NUL in the 1000-byte buffer.
    static std::optional<std::string> Read(HKEY root, const char* path, const char* name) {
        HKEY key = nullptr;
        if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        char buffer[1000];
        DWORD size = sizeof buffer;
        const LONG rc =
            RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size);
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? std::optional<std::string>(buffer) : std::nullopt;
    }

    // Uses EXPECT rather than ASSERT because a fatal assertion cannot return a value; on failure
    // the returned key is nullptr.
    static HKEY Create(HKEY root, const char* path) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                 nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }

    // The size passed counts the terminating NUL, text.size() + 1, as a narrow REG_SZ write needs.
    static void Set(HKEY key, const char* name, const std::string& text) {
        EXPECT_EQ(RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1)),
                  ERROR_SUCCESS);
    }

    fs::path m_home;
};

// Folders without a hive are skipped: c-no-hive holds only drive_c. The "again" symlink leads to
// ~/.wine, which is already listed, so it does not appear a second time. The folder "own prefix"
// lies in no searched place, so it shows up only through WINEPREFIX.
TEST_F(Prefixes, FoundInTheirOrderOnlyWhenTheyHoldAHive) {
    const fs::path h = m_home;
    Prefix(h / ".wine", "system.reg");
    Prefix(h / ".local/share/bottles/bottles/b-bottle", "user.reg");
    Prefix(h / ".local/share/bottles/bottles/a-bottle", "system.reg");
    fs::create_directories(h / ".local/share/bottles/bottles/c-no-hive/drive_c");
    Prefix(h / ".var/app/com.usebottles.bottles/data/bottles/bottles/flat", "system.reg");
    Prefix(h / ".PlayOnLinux/wineprefix/pol", "user.reg");
    Prefix(h / ".local/share/wineprefixes/tricks", "system.reg");
    fs::create_directory_symlink(h / ".wine", h / ".local/share/wineprefixes/again");
    const fs::path own = Prefix(h / "own prefix", "system.reg");

    // The expected order is ~/.wine first, then the folders under .local/share/bottles by name
    // (a-bottle before b-bottle), then the .var copy, then PlayOnLinux, then wineprefixes.
    const std::vector<std::string> rest = {
        (h / ".wine").string(),
        (h / ".local/share/bottles/bottles/a-bottle").string(),
        (h / ".local/share/bottles/bottles/b-bottle").string(),
        (h / ".var/app/com.usebottles.bottles/data/bottles/bottles/flat").string(),
        (h / ".PlayOnLinux/wineprefix/pol").string(),
        (h / ".local/share/wineprefixes/tricks").string(),
    };
    EXPECT_EQ(paths::WinePrefixes(), rest);
    ::setenv("WINEPREFIX", (own.string() + "/").c_str(), 1);
    // WINEPREFIX was set with a trailing slash, but the expected entry has none, so the path is
    // compared with the slash dropped.
    std::vector<std::string> withOwn = {own.string()};
    withOwn.insert(withOwn.end(), rest.begin(), rest.end());
    EXPECT_EQ(paths::WinePrefixes(), withOwn);
    // $WINEPREFIX naming ~/.wine lists it once, first.
    ::setenv("WINEPREFIX", (h / ".wine").c_str(), 1);
    EXPECT_EQ(paths::WinePrefixes(), rest);
    // Bottles and winetricks keep their prefixes under $XDG_DATA_HOME when it is set.
    Prefix(h / "data/wineprefixes/moved", "system.reg");
    ::setenv("XDG_DATA_HOME", (h / "data").c_str(), 1);
    // Once XDG_DATA_HOME points at h/data, the prefixes under .local/share (rest[1], rest[2] and
    // rest[5]) drop out. ~/.wine, the .var copy and PlayOnLinux stay, and the moved wineprefixes
    // folder joins at the end.
    EXPECT_THAT(paths::WinePrefixes(),
                testing::ElementsAre(rest[0], rest[3], rest[4], (h / "data/wineprefixes/moved")));
}

// Our store answers first; then, per value, the first prefix whose key holds it.
TEST_F(Prefixes, ValuesAreFoundWhereverTheyLive) {
    // ~/.wine comes before the bottle in prefix order, so the value "both", which both prefixes
    // hold, must resolve to .wine's text.
    Prefix(m_home / ".wine", "user.reg",
           {{"Software\\Client", "first", "from .wine"}, {"Software\\Client", "both", ".wine"}});
    Prefix(m_home / ".local/share/bottles/bottles/b", "user.reg",
           {{"Software\\Client", "both", "bottle"},
            {"Software\\Client", "second", "from the bottle"},
            {"Software\\Other", "x", "bottle only"}});
    // The key path and the value name are both matched without regard to case: "software\\CLIENT"
    // and "BOTH" find "Software\\Client" and "both".
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "software\\CLIENT", "BOTH"), ".wine");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "second"), "from the bottle");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Other", "x"), "bottle only");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "none"), std::nullopt);
    // The prefixes hold these values only in user.reg, so the machine root must not see them.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\Client", "first"), std::nullopt);

    // Creating a key that only the prefixes hold succeeds, and the write below lands in our store.
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Client");
    Set(key, "both", "ours");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "both"), "ours");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "first"), "from .wine");
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "second"), "from the bottle");
    // Deleting ours shows the prefix's again; a prefix's own value cannot be deleted.
    EXPECT_EQ(RegDeleteValue(key, "both"), ERROR_SUCCESS);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Client", "both"), ".wine");
    EXPECT_EQ(RegDeleteValue(key, "first"), ERROR_ACCESS_DENIED);
    // A name that neither our store nor any prefix holds gives not-found rather than access
    // denied.
    EXPECT_EQ(RegDeleteValue(key, "none"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
    // Our store took only what was written to it.
    const std::string own = ReadText(m_home / ".config/fleetwing/user.reg");
    // Both prefix-only texts, "from .wine" and "from the bottle", contain "from", so its absence
    // shows that no prefix value was copied into our file.
    EXPECT_THAT(own, testing::Not(testing::HasSubstr("from")));
}

// A subkey in our store does not hide the values a prefix holds for its parent, before or
// after a write to that parent.
TEST_F(Prefixes, OurSubkeyDoesNotHideAPrefixsValues) {
    fs::create_directories(m_home / ".wine");
    // The real Wine user.reg fixture becomes ~/.wine's hive.
    fs::copy_file(std::string(FW_TEST_DATA) + "/wine/user.reg", m_home / ".wine/user.reg");
    const char* exec = "C:\\Program Files\\Vuze\\Azureus.exe";
    // This is a precondition: the checks below mean nothing unless the fixture's value is readable
    // before our store has any entry on this path.
    ASSERT_EQ(Read(HKEY_CURRENT_USER, "Software\\Azureus", "exec"), exec);

    // Creating the subkey gives our store an entry on the path; the read that follows checks that
    // the parent's prefix values stay visible.
    RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Azureus\\Sub"));
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Azureus", "exec"), exec);
    HKEY key = Create(HKEY_CURRENT_USER, "Software\\Azureus");
    Set(key, "later", "written");
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Azureus", "exec"), exec);
    EXPECT_EQ(Read(HKEY_CURRENT_USER, "Software\\Azureus", "later"), "written");
    // The same under the machine's key, where a 32-bit program's view comes first.
    const std::string system = Gunzip(std::string(FW_TEST_DATA) + "/wine/system.reg.gz");
    std::ofstream(m_home / ".wine/system.reg", std::ios::binary) << system;
    RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\LimeWire\\Sub"));
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, "Software\\LimeWire", "InstallDir"),
              "C:\\Program Files\\LimeWire");
}

// The index finds every key of the hives real Wine wrote with the values the full reader
// gives, and nothing else.
TEST(HiveIndex, AgreesWithTheFullReaderOnWinesHives) {
    // Each fixture is parsed by the full reader. It must be undamaged and hold more than 10 keys,
    // so the comparison is not vacuous.
    for (const std::string& text : {Gunzip(std::string(FW_TEST_DATA) + "/wine/system.reg.gz"),
                                    ReadText(std::string(FW_TEST_DATA) + "/wine/user.reg")}) {
        const reg::Hive full = reg::Hive::Parse(text);
        ASSERT_FALSE(full.Damaged());
        ASSERT_GT(full.Keys().size(), 10u);
        // The index is built from the same text, so any disagreement lies between the two readers.
        const reg::HiveIndex index(text);
        EXPECT_TRUE(index.Ordered()) << "Wine writes its keys in order";
        for (const auto& [folded, key] : full.Keys()) {
            SCOPED_TRACE(text::ToUtf8(key.path));
            // Find is given the case-folded path, while Exists below gets the path as written.
            const auto found = index.Find(text::FoldCase(key.path));
            ASSERT_TRUE(found);
            ASSERT_EQ(found->values.size(), key.values.size());
            for (std::size_t i = 0; i < key.values.size(); ++i) {
                EXPECT_EQ(found->values[i].name, key.values[i].name);
                EXPECT_EQ(found->values[i].type, key.values[i].type);
                EXPECT_EQ(found->values[i].data, key.values[i].data);
            }
            EXPECT_TRUE(index.Exists(key.path));
        }
        // These are compared with the full reader's answer, not a fixed true or false, so the
        // check holds whichever of them the fixture actually holds.
        for (const char16_t* path :
             {u"Software\\Wow6432Node\\Microsoft", u"Software", u"Control Panel"}) {
            EXPECT_EQ(index.Exists(path), full.Exists(path));
        }
        EXPECT_FALSE(index.Exists(u"Software\\No Such Key"));
        EXPECT_FALSE(index.Find(u"Software\\No Such Key"));
        // "Softwar" is a prefix of a key name but not a whole path component, so it must not count
        // as existing.
        EXPECT_FALSE(index.Exists(u"Softwar"));
    }
}

// Damaged text: what can be read is, in the way the full reader reads it.
TEST(HiveIndex, DamagedTextReadsLikeTheFullReader) {
    // Each text has one defect: an unclosed key header; a hex continuation cut by a key line; CRLF
    // endings with two headers differing only by case; escapes in a key name; a value before any
    // key, an empty key name and a non-numeric time; a wrong signature; and empty text.
    const std::string cases[] = {
        "WINE REGISTRY Version 2\n[A] 1\n\"v\"=\"1\"\n[B\n\"w\"=\"2\"\n[C] 1\n\"x\"=\"3\"\n",
        "WINE REGISTRY Version 2\n[A] 1\n\"v\"=hex:01,\\\n[B] 2\n  02\n[C] 1\n@=\"c\"\n",
        "WINE REGISTRY Version 2\r\n[A\\\\B] 1\r\n\"v\"=\"crlf\"\r\n[a\\\\b] 2\r\n\"w\"=\"again\"",
        "WINE REGISTRY Version 2\n[Gr\\xfc\\x00dfe\\\\\\[x\\]] 1\n\"v\"=\"escaped\"\n",
        "WINE REGISTRY Version 2\n\"orphan\"=\"x\"\n[] 1\n[D] stamp\n\"v\"=\"1\"\n",
        "not a registry\n[A] 1\n\"v\"=\"1\"\n",
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const reg::Hive full = reg::Hive::Parse(text);
        const reg::HiveIndex index(text);

        // Only keys the full reader accepted are checked; for each, the index must return the same
        // number of values with the same data.
        for (const auto& [folded, key] : full.Keys()) {
            const auto found = index.Find(key.path);
            ASSERT_TRUE(found) << text::ToUtf8(key.path);
            ASSERT_EQ(found->values.size(), key.values.size());
            for (std::size_t i = 0; i < key.values.size(); ++i) {
                EXPECT_EQ(found->values[i].data, key.values[i].data);
            }
        }
    }
}

// A file in Wine's order is searched as it is; one out of order is indexed; both find the same.
TEST(HiveIndex, KeysInAnyOrderAreFound) {
    // This text is sorted without regard to case, with the backslash before '_' and '_' before
    // 'b'. Ordered() must report true for it and false for the shuffled copy.
    const std::string ordered =
        "WINE REGISTRY Version 2\n\n[A\\\\B] 1\n\"v\"=\"ab\"\n\n[A\\\\B\\\\C] 1\n@=\"abc\"\n\n"
        "[a\\\\b\\\\d] 1\n\n[A_x] 1\n\"v\"=\"a_x\"\n\n[Ab] 1\n\"v\"=\"ab2\"\n";
    const std::string shuffled =
        "WINE REGISTRY Version 2\n\n[Ab] 1\n\"v\"=\"ab2\"\n\n[A\\\\B\\\\C] 1\n@=\"abc\"\n\n"
        "[A_x] 1\n\"v\"=\"a_x\"\n\n[A\\\\B] 1\n\"v\"=\"ab\"\n\n[a\\\\b\\\\d] 1\n";
    for (const auto& [text, inOrder] : {std::pair{ordered, true}, std::pair{shuffled, false}}) {
        SCOPED_TRACE(text);
        const reg::HiveIndex index(text);
        EXPECT_EQ(index.Ordered(), inOrder);
        // Each lookup spells the path in a different case from the file. The data are UTF-16 with
        // a terminator, so "abc" takes (3 + 1) * 2 = 8 bytes.
        for (const auto& [path, value] : {std::pair{u"a\\b", "ab"}, std::pair{u"A\\B\\c", "abc"},
                                          std::pair{u"a_X", "a_x"}, std::pair{u"AB", "ab2"}}) {
            const auto key = index.Find(path);
            ASSERT_TRUE(key);
            ASSERT_EQ(key->values.size(), 1u);
            EXPECT_EQ(key->values[0].data.size(), (std::string(value).size() + 1) * 2);
        }
        EXPECT_TRUE(index.Exists(u"a"));
        EXPECT_TRUE(index.Exists(u"A\\b\\D"));
        EXPECT_FALSE(index.Find(u"A"));
        // A child of an existing key that no header names does not exist. Neither does a path with
        // a trailing separator, nor "A_", which is only a prefix of "A_x".
        EXPECT_FALSE(index.Exists(u"A\\B\\C\\D"));
        EXPECT_FALSE(index.Exists(u"B"));
        EXPECT_FALSE(index.Exists(u"A\\"));
        EXPECT_FALSE(index.Exists(u"A_"));
    }
}

}  // namespace
