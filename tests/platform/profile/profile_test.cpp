/*
 * Exercises the INI profile functions GetPrivateProfileString, GetPrivateProfileInt and
 * WritePrivateProfileString, plus ProfileWriteGroup, against real files in a fresh temporary
 * folder for each test. The fixture writes raw bytes with Put and calls the API through the Read,
 * ReadInt and Write wrappers. It checks each outcome by reading the file back whole, by comparing
 * its inode, or by listing the folder. The writing tests show that an edit touches only the lines
 * it must, keeps the file's line-ending style, and replaces the file through a temporary and a
 * rename while holding a sibling ".lock" entry. A rename hook observes each replacement; TearDown
 * clears it.
 */
#include "platform/profile/profile.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/base/atomicfile.h"

namespace {

using ::testing::UnorderedElementsAre;

// Each test gets its own folder from mkdtemp, so m_file starts out absent. A test may point m_file
// at another path inside m_dir, and TearDown removes the whole folder, lock and temporary entries
// included.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so the template must be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/fw-profile-XXXXXX";
        // If no folder could be made the test stops here; otherwise m_file would name a path in a
        // folder that does not exist.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_file = m_dir + "/settings.ini";
    }
    void TearDown() override {
        // The hook is reset before anything else because test lambdas capture locals by reference,
        // and a hook left installed would call into a finished test's stack frame.
        win::fs::SetBeforeRenameHookForTesting(nullptr);
        std::filesystem::remove_all(m_dir);
    }

    void Put(const std::string& bytes) { Put(m_file, bytes); }
    static void Put(const std::string& path, const std::string& bytes) {
        // Binary mode with truncation makes the file hold exactly the given bytes, including NULs,
        // lone CRs and a missing final newline.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    // "<missing>" marks an absent file so that it differs from every real content, the empty file
    // included.
    std::string Content() const { return win::fs::ReadWholeFile(m_file).value_or("<missing>"); }

    // Every read also checks that the returned count equals the length of what landed in the
    // buffer; the 256-byte buffer limits this helper to short values.
    std::string Read(const char* section, const char* key, const char* def = "<default>") const {
        char buffer[256];
        const win::DWORD n =
            win::GetPrivateProfileString(section, key, def, buffer, sizeof buffer, m_file.c_str());
        EXPECT_EQ(n, std::strlen(buffer));
        return buffer;
    }
    // The default -99 differs from every value the integer cases expect except the empty one, so a
    // fallback to the default is visible. The cast to int shows wrapped unsigned results as
    // negative numbers.
    int ReadInt(const char* section, const char* key, int def = -99) const {
        return static_cast<int>(win::GetPrivateProfileInt(section, key, def, m_file.c_str()));
    }
    bool Write(const char* section, const char* key, const char* value) const {
        return win::WritePrivateProfileString(section, key, value, m_file.c_str()) == win::TRUE;
    }
    // A changed inode means the file was replaced by a rename, and an unchanged one means no
    // rewrite happened.
    ino_t Inode() const {
        struct stat st {};
        EXPECT_EQ(::stat(m_file.c_str(), &st), 0);
        return st.st_ino;
    }
    // The set holds bare entry names, so expectations list exactly what should exist, and any
    // stray lock or temporary makes the match fail.
    std::set<std::string> FolderEntries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir)) {
            names.insert(entry.path().filename().string());
        }
        return names;
    }

    std::string m_dir;
    std::string m_file;
};

// ---- Reading ------------------------------------------------------------------------------

TEST_F(ProfileTest, AbsentFileSectionOrKeyGivesTheDefault) {
    // Nothing has been Put yet, so these reads go against a file that does not exist.
    EXPECT_EQ(Read("main", "key"), "<default>");
    EXPECT_EQ(ReadInt("main", "key", 17), 17);

    // "key" exists only under [second], so looking it up in [main] must not pick up that line.
    Put("[main]\nother=1\nempty=\n[second]\nkey=2\n");
    EXPECT_EQ(Read("main", "key"), "<default>");
    EXPECT_EQ(Read("missing", "key"), "<default>");
    EXPECT_EQ(ReadInt("main", "key", 17), 17);
    EXPECT_EQ(ReadInt("missing", "other", 17), 17);
    // A present but empty value reads as empty text, and as the default for an integer.
    EXPECT_EQ(Read("main", "empty"), "");
    EXPECT_EQ(ReadInt("main", "empty", 17), 17);
    // The default loses its trailing blanks only; a null default is empty.
    EXPECT_EQ(Read("main", "key", "  pad \t "), "  pad");
    EXPECT_EQ(Read("main", "key", nullptr), "");
    // A file name that is a folder reads like a missing file.
    EXPECT_EQ(win::GetPrivateProfileInt("main", "other", 5, m_dir.c_str()), 5u);
}

// A null section or key, which would ask for a list of names, returns 0 and writes an empty string
// instead of leaving "junk" or copying the default "d".
TEST_F(ProfileTest, ListingSectionsOrKeysIsNotOfferedAndGivesAnEmptyBuffer) {
    Put("[main]\nkey=1\n");
    char buffer[16] = "junk";
    EXPECT_EQ(win::GetPrivateProfileString(nullptr, "key", "d", buffer, 16, m_file.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
    std::strcpy(buffer, "junk");
    EXPECT_EQ(win::GetPrivateProfileString("main", nullptr, "d", buffer, 16, m_file.c_str()), 0u);
    EXPECT_STREQ(buffer, "");
}

// The cases show how a value is parsed: matching outer quotes are removed, blanks are skipped, one
// sign is allowed, and decimal digits are read until the first other character. The result wraps
// modulo 2^32 and is then cast to int. For example, 4294967297 = 2^32 + 1 gives 1, 2147483648 =
// 2^31 gives INT_MIN, and "0x1F" stops at 'x' with 0.
TEST_F(ProfileTest, IntegerParsing) {
    struct Case {
        const char* stored;
        int expected;
    };
    const std::vector<Case> cases = {
        {"-1", -1},
        {"  42abc", 42},
        {"+7", 7},
        {"abc", 0},
        {"", -99},  // empty: the default
        {"4294967295", -1},
        {"4294967296", 0},
        {"4294967297", 1},
        {"-2147483648", INT_MIN},
        {"2147483648", INT_MIN},
        {"12 34", 12},
        {"0x1F", 0},
        {"-", 0},
        {"+-3", 0},
        {"007", 7},
        {"'5'", 5},
        {"\"  -8\"", -8},  // white space inside the quotes is skipped by the parser
        {"99999999999999999999", 1661992959},  // modulo 2^32, no overflow check
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Each case rewrites the whole file, so nothing carries over from the previous case.
        Put(std::string("[n]\nv=") + c.stored + "\n");
        EXPECT_EQ(ReadInt("n", "v"), c.expected);
    }
}

// The size counts the terminator, so at most size-1 characters are copied and the return is their
// count; "abc" at size 3 gives "ab" and 2. Blanks are trimmed first, then one matching quote pair
// at both ends is removed; an unmatched pair or a lone quote stays. Quoted text is unquoted before
// it is cut, so "\"quoted\"" at size 4 gives "quo".
TEST_F(ProfileTest, StringReadTrimsUnquotesAndTruncates) {
    struct Case {
        const char* stored;
        win::DWORD size;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"abc", 1, ""},
        {"abc", 2, "a"},
        {"abc", 3, "ab"},
        {"abc", 4, "abc"},  // exact fit
        {"abc", 100, "abc"},
        {"   spaced  out \t", 100, "spaced  out"},
        {"\"quoted text\"", 100, "quoted text"},
        {"'single'", 100, "single"},
        {"  \" keeps inner \"  ", 100, " keeps inner "},
        {"\"mismatched'", 100, "\"mismatched'"},
        {"\"", 100, "\""},
        {"\"\"", 100, ""},
        {"\"a\" and \"b\"", 100, "a\" and \"b"},
        {"\"quoted\"", 4, "quo"},
        {"a ; not a comment", 100, "a ; not a comment"},
        {"x=y=z", 100, "x=y=z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored) + " / " + std::to_string(c.size));
        Put(std::string("[s]\nk=") + c.stored + "\n");
        // The buffer is one byte longer than the size passed and is filled with '#', so the guard
        // byte at index size shows any write beyond the stated length.
        std::vector<char> buffer(c.size + 1, '#');
        const win::DWORD n =
            win::GetPrivateProfileString("s", "k", "def", buffer.data(), c.size, m_file.c_str());
        EXPECT_STREQ(buffer.data(), c.expected);
        EXPECT_EQ(n, std::strlen(c.expected));
        EXPECT_EQ(buffer[c.size], '#') << "wrote past the buffer";
    }
    // A default is cut the same way; size 0 writes nothing at all.
    char small[4] = {'#', '#', '#', '#'};
    // "default" cut to a buffer of 3 gives "de" plus terminator, returned as 2.
    EXPECT_EQ(win::GetPrivateProfileString("s", "none", "default", small, 3, m_file.c_str()), 2u);
    EXPECT_STREQ(small, "de");
    small[0] = '#';
    // With size 0 not even a terminator is written, and 0 is returned.
    EXPECT_EQ(win::GetPrivateProfileString("s", "k", "default", small, 0, m_file.c_str()), 0u);
    EXPECT_EQ(small[0], '#');
}

// The header has blanks around it, blanks inside its brackets and text after ']', and the key has
// blanks around its name; all of these are ignored in matching. Of the two lines "Key Name" and
// "key name", the first one found gives the value.
TEST_F(ProfileTest, NamesMatchWithoutCaseAndSurroundingBlanksFirstOneWins) {
    Put("  [ Main Section ]  trailing\n  Key Name  =  value 1\nkey name=value 2\n"
        "[MAIN SECTION]\nother=3\n");
    EXPECT_EQ(Read("main section", "KEY NAME"), "value 1");
    EXPECT_EQ(Read("  MAIN section ", " key name "), "value 1");
    // Only the first of two sections with one name is looked at.
    EXPECT_EQ(Read("Main Section", "other"), "<default>");
    // Letters outside ASCII are compared as they are.
    Put("[\xC3\x84rger]\nk=1\n");
    EXPECT_EQ(Read("\xC3\x84rger", "K"), "1");
    EXPECT_EQ(Read("\xC3\xA4rger", "k"), "<default>");
}

// One file holds many odd cases at once. It opens with a byte order mark, which is skipped. It has
// NULs inside lines and a header without ']', which is not a header, so its key lines stay in
// [nul]. It also has a line without '=', a 1 MiB value, CRLF endings and a last line with no
// newline.
TEST_F(ProfileTest, OddBytesAreReadSafely) {
    using namespace std::string_literals;
    std::string bytes = "\xEF\xBB\xBF[bom]\nk=after bom\n"s;
    bytes += "[nul]\nk=a\0b\nz\0ero=1\n\0\0\n"s;
    bytes += "[unclosed\nk=still in nul\n";
    bytes += "no equals sign here\n";
    bytes += "[long]\nk=" + std::string(1 << 20, 'x') + "\n";
    bytes += "[crlf]\r\nk=v\r\n";
    bytes += "[last]\nk=no newline at the end";
    Put(bytes);
    EXPECT_EQ(Read("bom", "k"), "after bom");
    EXPECT_EQ(Read("nul", "k"), "a");  // the C string ends at the NUL
    EXPECT_EQ(Read("unclosed", "k"), "<default>");
    EXPECT_EQ(Read("crlf", "k"), "v");
    EXPECT_EQ(Read("last", "k"), "no newline at the end");
    // The stored name is "z", a NUL and "ero", which does not equal "z". Names are compared in
    // full, not only up to the first NUL.
    EXPECT_EQ(Read("nul", "z"), "<default>");
    EXPECT_EQ(Read("nul", "no equals sign here"), "<default>");
    // The buffer is 10 bytes larger than the value, so the full 2^20 characters fit and come back
    // without being cut at some shorter line length.
    std::vector<char> big((1 << 20) + 10);
    EXPECT_EQ(win::GetPrivateProfileString("long", "k", "", big.data(),
                                           static_cast<win::DWORD>(big.size()), m_file.c_str()),
              1u << 20);
    // Key lines in front of the first header belong to no section.
    Put("k=1\n[s]\n");
    // Key lines above the first header are not found under an empty section name or under the
    // section that follows them.
    EXPECT_EQ(Read("", "k"), "<default>");
    EXPECT_EQ(Read("s", "k"), "<default>");
}

// ---- Writing ------------------------------------------------------------------------------

TEST_F(ProfileTest, WriteCreatesTheFileAndItsFolders) {
    // Two folder levels below m_dir are missing, and Write must create both before the file.
    m_file = m_dir + "/new/folder/app.ini";
    ASSERT_TRUE(Write("main", "key", "value"));
    // A new file gets a header line, a key line and LF endings.
    EXPECT_EQ(Content(), "[main]\nkey=value\n");
    EXPECT_EQ(Read("main", "key"), "value");
}

// Only the matched line changes, and it is rewritten as "Width=800" without its old spacing. The
// byte order mark, comments, blank lines, the line without '=' and the other section stay byte for
// byte.
TEST_F(ProfileTest, ReplacesInPlaceKeepingEveryOtherLine) {
    const std::string before =
        "\xEF\xBB\xBF; leading comment\n"
        "# hash comment\n"
        "\n"
        "[Main]\n"
        "  Width = 640 \n"
        "odd line without equals\n"
        "Height=480\n"
        "\n"
        "[Unknown]\n"
        "Width=keep me\n"
        "\tstrange   spacing   =  x  \n";
    Put(before);
    ASSERT_TRUE(Write("main", "WIDTH", "800"));
    std::string expected = before;
    // 14 is the length of "  Width = 640 ", the line's text without its newline.
    expected.replace(expected.find("  Width = 640 "), 14, "Width=800");
    EXPECT_EQ(Content(), expected);
    // [Unknown] has its own Width; matching within [Main] must not touch it.
    EXPECT_EQ(Read("unknown", "width"), "keep me");
}

// A new key goes directly after the last key line of the first matching section, or directly after
// the header when the section has no keys. Blank lines, comments and lines without '=' that follow
// stay after it. A missing final newline is added before the new line.
TEST_F(ProfileTest, NewKeyGoesAfterTheLastKeyOfItsSection) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"before trailing blanks and the next section", "[a]\nx=1\n\n\n[b]\ny=2\n",
         "[a]\nx=1\nnew=v\n\n\n[b]\ny=2\n"},
        {"after the last key, not after later comments", "[a]\nx=1\nodd\n; about b\n[b]\n",
         "[a]\nx=1\nnew=v\nodd\n; about b\n[b]\n"},
        {"right after the header of a section with no keys", "[a]\n; c\n\n[b]\n",
         "[a]\nnew=v\n; c\n\n[b]\n"},
        {"at the end of a file without a final newline", "[a]\nx=1", "[a]\nx=1\nnew=v\n"},
        {"into the first of two sections", "[a]\nx=1\n[A]\nz=3\n", "[a]\nx=1\nnew=v\n[A]\nz=3\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        ASSERT_TRUE(Write("a", "new", "v"));
        EXPECT_EQ(Content(), c.after);
    }
}

// A new section follows one blank line, unless the file is empty, holds only a byte order mark, or
// already ends in a blank line. A final line of blanks counts as that blank line, so only its
// newline is added. Section and key names are trimmed before they are written.
TEST_F(ProfileTest, NewSectionIsAppendedAfterOneBlankLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* after;
    };
    const std::vector<Case> cases = {
        {"empty file", "", "[new]\nk=v\n"},
        {"only a byte order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF[new]\nk=v\n"},
        {"ends with a key line", "[a]\nx=1\n", "[a]\nx=1\n\n[new]\nk=v\n"},
        {"ends with a blank line already", "[a]\nx=1\n\n", "[a]\nx=1\n\n[new]\nk=v\n"},
        {"ends with a line of blanks", "[a]\nx=1\n  \t", "[a]\nx=1\n  \t\n[new]\nk=v\n"},
        {"no newline at the end", "; only a comment", "; only a comment\n\n[new]\nk=v\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Put(c.before);
        ASSERT_TRUE(Write("  new ", " k ", "v"));
        EXPECT_EQ(Content(), c.after);
    }
}

// Deleting y in section "A" removes both "Y=2" and "y=dup" from [a], the first section matching
// without case. The [A] section further down has no y and is left unchanged.
TEST_F(ProfileTest, DeletesKeysAndSections) {
    Put("; top\n[a]\nx=1\nY=2\ny=dup\n; a comment\n\n[b]\nz=3\n[A]\nw=4\n[c]\nq=5");
    ASSERT_TRUE(Write("A", "y", nullptr));
    EXPECT_EQ(Content(), "; top\n[a]\nx=1\n; a comment\n\n[b]\nz=3\n[A]\nw=4\n[c]\nq=5");
    EXPECT_EQ(Read("a", "y"), "<default>");

    // Every section of the name goes, with all its lines up to the next header.
    ASSERT_TRUE(Write("a", nullptr, "ignored"));
    EXPECT_EQ(Content(), "; top\n[b]\nz=3\n[c]\nq=5");
    EXPECT_EQ(Read("a", "w"), "<default>");

    // Deleting the last key, which has no final newline, leaves a well-formed file.
    ASSERT_TRUE(Write("c", "q", nullptr));
    // Removing "q=5", the file's last line, leaves "[c]" ended by a newline, so the next write can
    // add a key line straight after it.
    EXPECT_EQ(Content(), "; top\n[b]\nz=3\n[c]\n");
    ASSERT_TRUE(Write("c", "q2", "6"));
    EXPECT_EQ(Content(), "; top\n[b]\nz=3\n[c]\nq2=6\n");
}

// The stored value reads as "same" once blanks and quotes are removed, so writing "same" counts as
// no change. Deleting a missing key or a missing section is also no change. All three return TRUE,
// and the unchanged inode shows that no rename took place.
TEST_F(ProfileTest, WriteThatChangesNothingLeavesTheFileAlone) {
    Put("[a]\nkey = \"same\"  \n");
    const ino_t inode = Inode();
    EXPECT_TRUE(Write("a", "KEY", "same"));
    EXPECT_TRUE(Write("a", "missing", nullptr));
    EXPECT_TRUE(Write("missing", nullptr, nullptr));
    EXPECT_EQ(Inode(), inode);
    EXPECT_EQ(Content(), "[a]\nkey = \"same\"  \n");
    // Deleting from a file that does not exist does not create it.
    m_file = m_dir + "/absent.ini";
    EXPECT_TRUE(Write("a", "k", nullptr));
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

// Every line that is added or rewritten uses CRLF, including the newline added after the final
// "y=2" and the blank line before [c].
TEST_F(ProfileTest, CrLfFileStaysCrLf) {
    Put("[a]\r\nx=1\r\n\r\n[b]\r\ny=2");
    ASSERT_TRUE(Write("a", "x", "10"));
    ASSERT_TRUE(Write("a", "new", "n"));
    ASSERT_TRUE(Write("b", "z", "3"));
    ASSERT_TRUE(Write("c", "k", "v"));
    EXPECT_EQ(Content(), "[a]\r\nx=10\r\nnew=n\r\n\r\n[b]\r\ny=2\r\nz=3\r\n\r\n[c]\r\nk=v\r\n");
}

// A lone CR ends a line, as it does for the platform's own reader; each file keeps its style.
TEST_F(ProfileTest, LoneCarriageReturnEndsALine) {
    struct Case {
        const char* file;
        const char* section;
        const char* key;
        const char* expected;
    };
    const std::vector<Case> reads = {
        {"[main]\rk=1\rj=2\r", "main", "k", "1"},
        {"[main]\rk=1\rj=2\r", "main", "j", "2"},
        {"[main]\nk=1\r\nj=2\rm=3\n", "main", "j", "2"},
        {"[main]\nk=1\r\nj=2\rm=3\n", "main", "m", "3"},
        {"[a]\r\r\nk=v\r[b]\rk=w", "b", "k", "w"},
        {"[a]\rk=v\r[b]\rk=w", "a", "k", "v"},
    };
    for (const Case& c : reads) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.file)) + " " + c.key);
        Put(c.file);
        EXPECT_EQ(Read(c.section, c.key), c.expected);
    }

    struct Edit {
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    const std::vector<Edit> edits = {
        {"[main]\rk=old\rj=1\r", "main", "k", "new", "[main]\rk=new\rj=1\r"},
        {"[main]\rk=old\rj=1\r", "main", "n", "2", "[main]\rk=old\rj=1\rn=2\r"},
        {"[main]\rk=1", "other", "x", "y", "[main]\rk=1\r\r[other]\rx=y\r"},
        {"[main]\nk=1\r\nj=2\rm=3\n", "main", "j", "5", "[main]\nk=1\r\nj=5\rm=3\n"},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(testing::PrintToString(std::string(e.before)));
        Put(e.before);
        ASSERT_TRUE(Write(e.section, e.key, e.value));
        EXPECT_EQ(Content(), e.after);
    }
}

// The group holds edits in memory until it is destroyed, then replaces the file with a single
// rename. A rejected write inside the group fails on its own without spoiling the earlier edits,
// and deleting the missing z changes nothing.
TEST_F(ProfileTest, WriteGroupChangesTheFileOnceWhenItEnds) {
    Put("; kept\r[a]\rx=1\r");
    int renames = 0;
    win::fs::SetBeforeRenameHookForTesting([&] { ++renames; });
    {
        const win::ProfileWriteGroup group(m_file.c_str());
        ASSERT_TRUE(Write("a", "x", "2"));
        ASSERT_TRUE(Write("b", "y", "3"));
        ASSERT_TRUE(Write("a", "z", nullptr));
        // The group's reader sees its edits; the file is untouched until the group ends.
        EXPECT_EQ(Read("a", "x"), "2");
        EXPECT_EQ(Content(), "; kept\r[a]\rx=1\r");
        EXPECT_FALSE(Write("a", "bad\nkey", "v"));
    }
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(Content(), "; kept\r[a]\rx=2\r\r[b]\ry=3\r");

    // Writes that change nothing rewrite nothing.
    {
        // Setting x to the value it already holds leaves the group with nothing to write, so the
        // rename count stays at 1.
        const win::ProfileWriteGroup group(m_file.c_str());
        ASSERT_TRUE(Write("a", "x", "2"));
    }
    EXPECT_EQ(renames, 1);

    // Another file's writes are not part of the group; a second group of the same file joins
    // the first.
    const std::string other = m_dir + "/other.ini";
    {
        const win::ProfileWriteGroup group(m_file.c_str());
        // The group covers only m_file, so this write to other.ini is carried out and renamed at
        // once, and the file exists before the group ends.
        ASSERT_TRUE(win::WritePrivateProfileString("s", "k", "v", other.c_str()));
        EXPECT_EQ(win::fs::ReadWholeFile(other), "[s]\nk=v\n");
        {
            win::ProfileWriteGroup inner(m_file.c_str());
            ASSERT_TRUE(Write("a", "x", "3"));
            // Commit on the inner group succeeds but does not write the file; the edit waits for
            // the outer group, which the next check shows.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(Content(), "; kept\r[a]\rx=2\r\r[b]\ry=3\r");
    }
    EXPECT_EQ(renames, 3);  // other.ini once, the group's file once more
    EXPECT_EQ(Content(), "; kept\r[a]\rx=3\r\r[b]\ry=3\r");
}

// A folder already sits at the lock path, so the lock cannot be taken; writes in the group fail,
// reads still see the old value, and Commit reports failure.
TEST_F(ProfileTest, WriteGroupThatCannotLockWritesNothing) {
    Put("[a]\nx=1\n");
    ASSERT_TRUE(std::filesystem::create_directory(m_file + ".lock"));
    {
        win::ProfileWriteGroup group(m_file.c_str());
        EXPECT_FALSE(Write("a", "x", "2"));
        EXPECT_EQ(Read("a", "x"), "1");
        EXPECT_FALSE(group.Commit());
    }
    EXPECT_EQ(Content(), "[a]\nx=1\n");
    // A group without a file name makes nothing anywhere.
    const auto here = std::filesystem::current_path();
    // The working folder is switched to m_dir, so any file or lock made for the empty name would
    // show up in the listing below.
    std::filesystem::current_path(m_dir);
    {
        win::ProfileWriteGroup group("");
        EXPECT_FALSE(group.Commit());
    }
    std::filesystem::current_path(here);
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "settings.ini.lock"));
}

// All cases share one key, and each write replaces the previous value. Blanks around a value and
// one pair of outer quotes are lost on reading, while '=', ';' and brackets inside a value read
// back unchanged.
TEST_F(ProfileTest, ValuesReadBackAsWritten) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"plain", "plain"},
        {"with = sign", "with = sign"},
        {"  padded  ", "padded"},
        {"\"quoted\"", "quoted"},
        {"; semicolon", "; semicolon"},
        {"[not a header]", "[not a header]"},
        {"\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
    };
    for (const auto& [written, read] : cases) {
        SCOPED_TRACE(written);
        ASSERT_TRUE(Write("s", "k", written.c_str()));
        EXPECT_EQ(Read("s", "k"), read);
    }
}

// ---- Failures and atomicity ----------------------------------------------------------------

TEST_F(ProfileTest, RejectedWritesLeaveTheFileAsItWas) {
    const std::string before = "[a]\nx=1\n";
    Put(before);
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        const char* file;
        win::DWORD error;
    };
    // The target path is a folder, so no file can be written there.
    const std::string folderAsFile = m_dir + "/folder";
    ASSERT_TRUE(std::filesystem::create_directory(folderAsFile));
    // A path below a regular file cannot be created.
    const std::string underRegularFile = m_file + "/child.ini";
    // Bad names and values fail with ERROR_INVALID_PARAMETER: a null section, a null or empty file
    // name, a CR or LF in the value, ']' in a section, '=' in a key, and a key starting with ';'
    // or '[' after blanks. Bad paths fail with ERROR_ACCESS_DENIED.
    const std::vector<Case> cases = {
        {nullptr, "x", "2", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", "x", "2", nullptr, win::ERROR_INVALID_PARAMETER},
        {"a", "x", "2", "", win::ERROR_INVALID_PARAMETER},
        {"a", "x", "line\nbreak", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", "x", "carriage\rreturn", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a]b", "x", "2", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", "x=y", "2", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", " ;x", "2", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", "[x", "2", m_file.c_str(), win::ERROR_INVALID_PARAMETER},
        {"a", "x", "2", folderAsFile.c_str(), win::ERROR_ACCESS_DENIED},
        {"a", "x", "2", underRegularFile.c_str(), win::ERROR_ACCESS_DENIED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + " " + (c.key ? c.key : "") +
                     " " + (c.file ? c.file : "(null)"));
        // The error code is cleared first, so the code checked afterwards can only have been set
        // by this call.
        win::SetLastError(0);
        EXPECT_EQ(win::WritePrivateProfileString(c.section, c.key, c.value, c.file), win::FALSE);
        EXPECT_EQ(win::GetLastError(), c.error);
        EXPECT_EQ(Content(), before);
    }
    // Names and values are checked before anything is touched on disk.
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "folder", "folder.lock"));
}

// A folder already sits at the lock path, so the lock fails. The write returns false and leaves no
// temporary behind.
TEST_F(ProfileTest, FailedLockLeavesTheOldFileIntact) {
    Put("[a]\nx=1\n");
    ASSERT_TRUE(std::filesystem::create_directory(m_file + ".lock"));
    EXPECT_FALSE(Write("a", "x", "2"));
    EXPECT_EQ(Content(), "[a]\nx=1\n");
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "settings.ini.lock"));
}

TEST_F(ProfileTest, ReplacementIsAtomicAndLeavesNoTemporaries) {
    Put("[a]\nx=1\n");
    std::optional<std::string> seenDuringWrite;
    std::size_t entriesDuringWrite = 0;
    // The hook runs just before the rename. It records the file as a reader would see it then, and
    // counts the folder entries: the file, its lock and the temporary make 3.
    win::fs::SetBeforeRenameHookForTesting([&] {
        seenDuringWrite = win::fs::ReadWholeFile(m_file);
        entriesDuringWrite = FolderEntries().size();
    });
    ASSERT_TRUE(Write("a", "x", "2"));
    // Until the rename a reader sees the old file whole; the new text was in a temporary.
    EXPECT_EQ(seenDuringWrite, "[a]\nx=1\n");
    EXPECT_EQ(entriesDuringWrite, 3u);
    EXPECT_EQ(Content(), "[a]\nx=2\n");
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "settings.ini.lock"));

    // A temporary that an interrupted writer left behind is cleared by the next write.
    Put(m_file + ".tmpAbC123", "stale");
    ASSERT_TRUE(Write("a", "y", "3"));
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "settings.ini.lock"));
}

// Two forked processes each write 40 keys, every third one into a section of their own, while all
// the others share [shared]. Every key being present afterwards shows that concurrent
// read-modify-write cycles did not overwrite each other.
TEST_F(ProfileTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
    constexpr int kKeysEach = 40;
    Put("[shared]\nseed=0\n");
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            for (int i = 0; i < kKeysEach; ++i) {
                const std::string key = "p" + std::to_string(child) + "_" + std::to_string(i);
                const std::string section = i % 3 == 0 ? "own" + std::to_string(child) : "shared";
                // The write comes before "&& ok", so a failure does not skip later writes, and the
                // child still exits 1.
                ok = win::WritePrivateProfileString(section.c_str(), key.c_str(),
                                                    std::to_string(i).c_str(),
                                                    m_file.c_str()) == win::TRUE &&
                     ok;
            }
            ::_exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    for (int child = 0; child < 2; ++child) {
        for (int i = 0; i < kKeysEach; ++i) {
            const std::string key = "p" + std::to_string(child) + "_" + std::to_string(i);
            const std::string section = i % 3 == 0 ? "own" + std::to_string(child) : "shared";
            // A missing key reads as the default -99 and fails this check.
            EXPECT_EQ(ReadInt(section.c_str(), key.c_str()), i) << section << "/" << key;
        }
    }
    EXPECT_EQ(ReadInt("shared", "seed"), 0);
    EXPECT_THAT(FolderEntries(), UnorderedElementsAre("settings.ini", "settings.ini.lock"));
}

}  // namespace
