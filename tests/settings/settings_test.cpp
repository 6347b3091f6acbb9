/*
 * Tests CSettings against its INI file. It checks loading at construction, normalising and writing
 * every key back at destruction, and keeping unknown lines and line endings. It also checks the
 * file name derived from an executable path, ParseUnsigned32, a single atomic replacement on
 * rewrite, concurrent writers and a read-only folder. File tests run in a temporary folder from
 * TempFolderTest and read results back through win's profile functions, or as raw bytes through
 * Get. Tests that must crash, be killed or change user run the writer in a forked child and judge
 * it by the child's exit status.
 */
#include "settings/settings.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/profile/profile.h"
#include "settings/inifile.h"
#include "tests/settings/settingstesting.h"

namespace {

using namespace std::string_literals;

// What a missing file becomes at the first end of the program.
const std::string kDefaultFile =
    "[main]\nalwaysontop=0\nnsresolve=0\nportresolve=0\nidleseconds=10\n"
    "\n[filters]\nfiltertcp=0\nfilterudp=0\nfiltericmp=0\n"
    "\n[mainwindow]\nstatus=-1\ntop=-1\nbottom=-1\nleft=-1\nright=-1\n"
    "\n[list]\nsrcaddr=120\ndestaddr=120\nsrcport=80\ndestport=80\nproto=50\ntraffic=100\n"
    "bs=80\nabs=80\n"
    "\n[log]\nuselogfile=0\nautodelete=0\nmbdelete=1\nlogtype=0\nlogfile=\n";

class SettingsFile : public TempFolderTest {
protected:
    // The base SetUp must run first, because m_dir is empty until it has created the folder.
    void SetUp() override {
        TempFolderTest::SetUp();
        m_file = m_dir + "/fleetwing.ini";
    }

    // The text a reader gets for key after one start and end of the program over bytes.
    std::string RoundTrip(const std::string& bytes, const char* section, const char* key) {
        Put(m_file, bytes);
        { const CSettings settings(m_file); }
        char value[64];
        // If the key is missing after the rewrite, the reader returns the default "<absent>";
        // values longer than 63 characters would be cut by the buffer.
        win::GetPrivateProfileString(section, key, "<absent>", value, sizeof value, m_file.c_str());
        return value;
    }

    std::string m_file;
};

TEST_F(SettingsFile, MissingFileIsCreatedWithEveryKeyInOrder) {
    {
        const CSettings settings(m_file);
        // The file stores idle time in seconds and the object in milliseconds: the default 10
        // becomes 10000.
        EXPECT_EQ(settings.m_idleMilliseconds, 10000u);
        EXPECT_EQ(settings.m_top, -1);
        EXPECT_EQ(settings.m_srcAddr, 120);
        EXPECT_EQ(settings.m_mbDelete, 1);
        EXPECT_EQ(settings.m_logFile, "");
        // Writing happens only at destruction, so the file first appears after this scope ends.
        EXPECT_FALSE(std::filesystem::exists(m_file));  // nothing is written before the end
    }
    // The new file lists every section and key in a fixed order.
    EXPECT_EQ(Get(m_file), kDefaultFile);
    // A second run finds nothing to change and leaves the file as it is.
    const auto before = std::filesystem::last_write_time(m_file);
    { const CSettings settings(m_file); }
    EXPECT_EQ(Get(m_file), kDefaultFile);
    // An unchanged write time shows that the second run did not rewrite the file at all.
    EXPECT_EQ(std::filesystem::last_write_time(m_file), before);
}

TEST_F(SettingsFile, ValuesAreNormalisedOnTheWayThrough) {
    struct Case {
        const char* section;
        const char* key;
        std::string stored;  // the line's value; a null-like "<absent>" leaves the key out
        const char* written;
    };
    // mbdelete outside 1..999 becomes 1, and logtype outside 0..6 becomes 0 ("3x" reads as 3).
    // idleseconds is multiplied by 1000 in 32 unsigned bits. "-1" reads as 4294967295, and times
    // 1000 wraps to 4294966296 ms, which is written as 4294966. 4294968 times 1000 wraps to 704
    // ms, which is written as 0. bs wraps 4294967297 to 1, and 2147483648 to -2147483648. A blank
    // or missing top falls back to -1, and surrounding double quotes are dropped from "12".
    const std::vector<Case> cases = {
        {"log", "mbdelete", "0", "1"},
        {"log", "mbdelete", "1000", "1"},
        {"log", "mbdelete", "999", "999"},
        {"log", "mbdelete", "1", "1"},
        {"log", "mbdelete", "-3", "1"},
        {"log", "mbdelete", "abc", "1"},
        {"log", "mbdelete", "", "1"},
        {"log", "logtype", "7", "0"},
        {"log", "logtype", "-1", "0"},
        {"log", "logtype", "6", "6"},
        {"log", "logtype", "0", "0"},
        {"log", "logtype", "3x", "3"},
        {"main", "idleseconds", "abc", "0"},
        {"main", "idleseconds", "", "0"},
        {"main", "idleseconds", "-1", "4294966"},
        {"main", "idleseconds", "4294968", "0"},
        {"main", "idleseconds", "4294967296", "4294966"},
        {"main", "idleseconds", "99999999999999999999", "4294966"},
        {"main", "idleseconds", "  +25 s", "25"},
        {"main", "idleseconds", "<absent>", "10"},
        {"mainwindow", "top", "-5", "-5"},
        {"mainwindow", "top", "<absent>", "-1"},
        {"mainwindow", "top", "", "-1"},
        {"list", "bs", "4294967297", "1"},
        {"list", "bs", "2147483648", "-2147483648"},
        {"filters", "filterudp", " 'x' ", "0"},
        {"filters", "filtericmp", "\"12\"", "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "=" + c.stored);
        // The file holds only the section header, plus the key line unless the case is "<absent>".
        std::string bytes = "["s + c.section + "]\n";
        if (c.stored != "<absent>") {
            bytes += std::string(c.key) + "=" + c.stored + "\n";
        }
        EXPECT_EQ(RoundTrip(bytes, c.section, c.key), c.written);
    }
}

TEST_F(SettingsFile, UnknownLinesSurviveAndLineEndingsAreKept) {
    // The file uses CRLF throughout, has comment lines, unknown keys, a section CSettings does not
    // know, a line without '=' and a last line with no line end.
    const std::string before =
        "; written by hand\r\n"
        "[main]\r\n"
        "# the window stays on top\r\n"
        "alwaysontop = 1\r\n"
        "colour=blue\r\n"
        "\r\n"
        "[plugins]\r\n"
        "path=/usr/lib/x\r\n"
        "odd line without equals\r\n"
        "[log]\r\n"
        "logtype=9";
    Put(m_file, before);
    { const CSettings settings(m_file); }
    // Unknown lines stay as written, including "alwaysontop = 1" with its spaces. Missing keys go
    // after the last key line of their section, and missing sections are added at the end, each
    // after a blank line. Every added line uses CRLF, and logtype 9 is reset to 0.
    const std::string after =
        "; written by hand\r\n"
        "[main]\r\n"
        "# the window stays on top\r\n"
        "alwaysontop = 1\r\n"
        "colour=blue\r\n"
        "nsresolve=0\r\nportresolve=0\r\nidleseconds=10\r\n"
        "\r\n"
        "[plugins]\r\n"
        "path=/usr/lib/x\r\n"
        "odd line without equals\r\n"
        "[log]\r\n"
        "logtype=0\r\n"
        "uselogfile=0\r\nautodelete=0\r\nmbdelete=1\r\nlogfile=\r\n"
        "\r\n[filters]\r\nfiltertcp=0\r\nfilterudp=0\r\nfiltericmp=0\r\n"
        "\r\n[mainwindow]\r\nstatus=-1\r\ntop=-1\r\nbottom=-1\r\nleft=-1\r\nright=-1\r\n"
        "\r\n[list]\r\nsrcaddr=120\r\ndestaddr=120\r\nsrcport=80\r\ndestport=80\r\nproto=50\r\n"
        "traffic=100\r\nbs=80\r\nabs=80\r\n";
    EXPECT_EQ(Get(m_file), after);

    // A file with lone carriage returns keeps them.
    Put(m_file, "[log]\rlogtype=2\r; c\r");
    { const CSettings settings(m_file); }
    const std::string written = Get(m_file);
    // With lone carriage returns, no '\n' is ever added; the keys are inserted after logtype and
    // ahead of the trailing "; c" comment line.
    EXPECT_EQ(written.find('\n'), std::string::npos);
    EXPECT_EQ(written.rfind("[log]\rlogtype=2\ruselogfile=0\r", 0), 0u) << written;
    EXPECT_NE(written.find("logfile=\r; c\r\r[main]\r"), std::string::npos) << written;
}

// The log file name is the user's text: it comes back whole and unchanged, however long and
// whatever blanks or quotes it has at its ends.
TEST_F(SettingsFile, LogFileTextComesBackWhole) {
    // The texts cover more than 259 characters, UTF-8 bytes, blanks at both ends, quotes, a single
    // quote and the characters '=', ';' and '#'. Each text is set, written at destruction and read
    // back by a fresh object.
    const std::vector<std::string> texts = {
        std::string(259, 'a'),
        "/var/log/" + std::string(300, 'b') + "/fw.log",
        "/home/\xC3\xA9l\xC3\xA8ve/" + std::string(255, 'c'),
        "  leading and trailing  ",
        "\"quoted\"",
        "'",
        "a=b;#c",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        std::filesystem::remove(m_file);
        {
            CSettings settings(m_file);
            settings.m_logFile = text;
        }
        const CSettings again(m_file);
        EXPECT_EQ(again.m_logFile, text);
    }
    const std::string longName = "[log]\nlogfile=/tmp/" + std::string(400, 'x') + "\n";
    Put(m_file, longName);
    { const CSettings settings(m_file); }
    // A 400-character name that is already in the file survives a rewrite byte for byte.
    EXPECT_NE(Get(m_file).find("logfile=/tmp/" + std::string(400, 'x') + "\n"), std::string::npos);
}

// The program's own settings file is named after its executable.
TEST(SettingsFileName, FollowsTheExecutablesName) {
    struct Case {
        const char* executable;
        const char* file;
    };
    // The last dot in the final path component and everything after it become ".ini"; with no dot,
    // ".ini" is appended. Dots in folder names are ignored. In "/opt/.hidden" the leading dot
    // counts, giving "/opt/.ini".
    const std::vector<Case> cases = {
        {"/opt/fleetwing/fw", "/opt/fleetwing/fw.ini"},
        {"/opt/fleetwing/fw.old", "/opt/fleetwing/fw.ini"},
        {"/opt/fleetwing/fw.old.bin", "/opt/fleetwing/fw.old.ini"},
        {"/opt/my.dir/fw", "/opt/my.dir/fw.ini"},
        {"/a.b/c.d/e", "/a.b/c.d/e.ini"},
        {"/opt/.hidden", "/opt/.ini"},
        {"fw", "fw.ini"},
        {"fw.exe", "fw.ini"},
        {"/usr/bin/\xC3\xA9t\xC3\xA9.v2", "/usr/bin/\xC3\xA9t\xC3\xA9.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CIniFile::SettingsFileFor(c.executable), c.file) << c.executable;
    }
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    EXPECT_EQ(CIniFile().FileName(), CIniFile::SettingsFileFor(self));
    const std::string deep = "/" + std::string(600, 'd') + "/fw";
    // A 600-character folder name shows that no fixed path length applies.
    EXPECT_EQ(CIniFile::SettingsFileFor(deep), deep + ".ini");
}

TEST(SettingsNumbers, UnsignedTextsConvertAsTheRuntimeDoes) {
    struct Case {
        const char* text;
        std::uint32_t value;
    };
    // Leading white space and one sign are accepted, and reading stops at the first non-digit; no
    // digits gives 0. A minus negates modulo 2^32, so "-1" gives 4294967295 and "-4294967295"
    // gives 1. Values too large clamp to 4294967295. Leading zeros do not cause overflow, and "-
    // 1" gives 0.
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 0},
        {"12", 12},
        {"  \t\n12x", 12},
        {"+7", 7},
        {"-1", 4294967295u},
        {"-0", 0},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"-4294967295", 1},
        {"- 1", 0},
        {"00000000000000000000000042", 42},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseUnsigned32(c.text), c.value) << c.text;
    }
}

// A crash while the file is rewritten leaves the old file or the new one, never a mix: the
// twenty-five values go in with one replacement.
TEST_F(SettingsFile, RewriteIsOneAtomicReplacement) {
    const std::string before = "[log]\nlogtype=8\n[mainwindow]\ntop=3\n";
    Put(m_file, before);
    // Runs the writer in a fork so the hook can end the process from inside the rewrite without
    // stopping the test.
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int renames = 0;
        // A second replacement would mean the file was seen half written: die there.
        win::fs::SetBeforeRenameHookForTesting([&] {
            if (++renames == 2) {
                ::_exit(3);
            }
        });
        { const CSettings settings(m_file); }
        ::_exit(renames == 1 ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);

    // Killed just before its replacement, the writer leaves the old file.
    Put(m_file, before);
    const pid_t killed = ::fork();
    ASSERT_GE(killed, 0);
    if (killed == 0) {
        win::fs::SetBeforeRenameHookForTesting([] { ::_exit(5); });
        { const CSettings settings(m_file); }
        ::_exit(0);
    }
    ASSERT_EQ(::waitpid(killed, &status, 0), killed);
    EXPECT_EQ(WEXITSTATUS(status), 5);
    EXPECT_EQ(Get(m_file), before);
}

// Two copies ending at the same moment, and a second writer of the same file: each change is
// whole and none is lost.
TEST_F(SettingsFile, ConcurrentWritersLoseNothing) {
    constexpr int kRounds = 30;
    // Both children start from an existing, empty file.
    Put(m_file, "");
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Child 0 creates kRounds settings objects, each writing top=i at destruction. Child 1
            // writes kRounds distinct keys into [other]. Either writer would lose the other's
            // change if their read-modify-write steps overlapped.
            for (int i = 0; i < kRounds; ++i) {
                if (child == 0) {
                    CSettings settings(m_file);
                    settings.m_top = i;
                } else {
                    const std::string key = "k" + std::to_string(i);
                    win::WritePrivateProfileString("other", key.c_str(), "v", m_file.c_str());
                }
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // top must hold the last round's value, and every k key must be present.
    EXPECT_EQ(win::GetPrivateProfileInt("mainwindow", "top", 0, m_file.c_str()),
              static_cast<win::UINT>(kRounds - 1));
    for (int i = 0; i < kRounds; ++i) {
        const std::string key = "k" + std::to_string(i);
        char value[8];
        win::GetPrivateProfileString("other", key.c_str(), "", value, sizeof value, m_file.c_str());
        EXPECT_STREQ(value, "v") << key;
    }
    // mbdelete=1 shows that the settings' full set of defaults reached the file.
    EXPECT_EQ(win::GetPrivateProfileInt("log", "mbdelete", 0, m_file.c_str()), 1u);
}

// An installed copy cannot write beside itself: it reads what is there and writes nothing,
// silently.
TEST_F(SettingsFile, ReadOnlyFolderGetsNothingWritten) {
    const std::string folder = m_dir + "/installed";
    std::filesystem::create_directory(folder);
    const std::string existing = folder + "/fleetwing.ini";
    Put(existing, "[mainwindow]\ntop=4\n");
    ::chmod(folder.c_str(), 0555);
    ::chmod(m_dir.c_str(), 0755);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The test runs as root, who may write anywhere: the child is an ordinary user.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(2);
        }
        bool sawTop = false;
        {
            const CSettings settings(existing);
            sawTop = settings.m_top == 4;
        }
        { const CSettings fresh(folder + "/other.ini"); }
        ::_exit(sawTop ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(Get(existing), "[mainwindow]\ntop=4\n");
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        entries.push_back(entry.path().filename().string());
    }
    // The folder contains only the original file: no temporary file and no other.ini.
    EXPECT_EQ(entries, std::vector<std::string>{"fleetwing.ini"});
}

}  // namespace
