/*
 * Tests that IniDocument reproduces its input byte for byte when unedited, and that each edit
 * reports kChanged, kUnchanged or kRejected by whether a later reader would see a difference. They
 * also check that inserted lines take the first line ending in the file, and that whatever
 * IsStorable refuses, SetValue rejects without touching the document.
 */
#include "platform/profile/inidocument.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;
using win::ini::EditResult;
using win::ini::IniDocument;

TEST(IniDocument, UneditedDocumentSerialisesToItsExactBytes) {
    // Covers odd line endings, embedded NULs, unclosed brackets, stray equals signs, comments and
    // padding; each must round-trip unchanged.
    const std::vector<std::string> inputs = {
        ""s,
        "\xEF\xBB\xBF"s,
        "\xEF\xBB\xBF\xEF\xBB\xBF[a]\n"s,
        "\n\n\n"s,
        "\r\n\r\n"s,
        "\r"s,
        "a=b\r"s,
        "a=b\r\r\n"s,
        "[a]\nx=1"s,
        "[a]\r\nx=1\ny=2\r\n"s,
        "\0\0\n[\0]\nk\0=\0\n"s,
        "[unclosed\n]x[\n=\n=="s,
        "  ; c\n\t# d\n[ s ] tail\n  k  =  v  \n"s,
        "[main]\rk=1\rj=2\r"s,
        "\r\r\n\n\r"s,
    };
    for (const std::string& input : inputs) {
        // PrintToString makes NULs and carriage returns readable in the failure trace.
        SCOPED_TRACE(testing::PrintToString(input));
        EXPECT_EQ(IniDocument::Parse(input).Serialise(), input);
    }
}

TEST(IniDocument, EditResultsTellWhetherReadersSeeADifference) {
    IniDocument doc = IniDocument::Parse("[a]\nk= 'v' \n");
    // Section and key match case-insensitively, and the stored value reads as v once quotes and
    // spaces are stripped. Setting a value that reads the same is kUnchanged and leaves the bytes
    // untouched.
    EXPECT_EQ(doc.SetValue("A", "K", "v"), EditResult::kUnchanged);
    EXPECT_EQ(doc.SetValue("a", "k", "\"v\""), EditResult::kUnchanged);
    EXPECT_EQ(doc.Serialise(), "[a]\nk= 'v' \n");
    EXPECT_EQ(doc.SetValue("a", "k", "w"), EditResult::kChanged);
    // A newline in a value is rejected.
    EXPECT_EQ(doc.SetValue("a", "k", "a\nb"), EditResult::kRejected);
    EXPECT_EQ(doc.RemoveKey("a", "missing"), EditResult::kUnchanged);
    EXPECT_EQ(doc.RemoveKey("missing", "k"), EditResult::kUnchanged);
    EXPECT_EQ(doc.RemoveSection("missing"), EditResult::kUnchanged);
    EXPECT_EQ(doc.Serialise(), "[a]\nk=w\n");
    EXPECT_EQ(doc.RemoveKey("a", "k"), EditResult::kChanged);
    EXPECT_TRUE(doc.HasSection("a"));  // an emptied section stays
    // Section names are matched after trimming spaces and ignoring case. Removing the only section
    // leaves an empty document.
    EXPECT_EQ(doc.RemoveSection(" A "), EditResult::kChanged);
    EXPECT_FALSE(doc.HasSection("a"));
    EXPECT_EQ(doc.Serialise(), "");
}

TEST(IniDocument, NewLinesTakeTheFirstLineEndingOfAMixedFile) {
    IniDocument doc = IniDocument::Parse("; c\r\n[a]\nx=1\n");
    ASSERT_EQ(doc.SetValue("a", "y", "2"), EditResult::kChanged);
    ASSERT_EQ(doc.SetValue("b", "z", "3"), EditResult::kChanged);
    // The first line ending is CRLF from the comment line, so y=2 and the whole new section use
    // CRLF. A blank line separates the new section from the one before it.
    EXPECT_EQ(doc.Serialise(), "; c\r\n[a]\nx=1\ny=2\r\n\r\n[b]\r\nz=3\r\n");
}

TEST(IniDocument, RefusesWhatWouldNotReadBack) {
    struct Case {
        const char* section;
        const char* key;
        const char* value;
        bool storable;
    };
    // Brackets, equals signs and comment characters are accepted inside values. A ']' in a section
    // name, a CR or LF anywhere, an '=' in a key, or a key starting with ';', '#' or '[' (even
    // after spaces) is refused.
    const std::vector<Case> cases = {
        {"s", "k", "v", true},    {"", "", "", true},      {"a[b", "k[", "[v]", true},
        {"s", "k", "=;#", true},  {"s]", "k", "v", false}, {"s\n", "k", "v", false},
        {"s", "k\r", "v", false}, {"s", "k=", "v", false}, {"s", "  ;k", "v", false},
        {"s", "#k", "v", false},  {"s", "[k", "v", false}, {"s", "k", "v\r", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "|" + c.key + "|" + c.value);
        EXPECT_EQ(IniDocument::IsStorable(c.section, c.key, c.value), c.storable);
        IniDocument doc;
        const EditResult result = doc.SetValue(c.section, c.key, c.value);
        if (c.storable) {
            ASSERT_EQ(result, EditResult::kChanged);
            // A stored value must read back as ReadForm of what was given, not necessarily the
            // same bytes.
            EXPECT_EQ(IniDocument::Parse(doc.Serialise()).Value(c.section, c.key),
                      IniDocument::ReadForm(c.value));
        } else {
            EXPECT_EQ(result, EditResult::kRejected);
            EXPECT_EQ(doc.Serialise(), "");
        }
    }
}

}  // namespace
