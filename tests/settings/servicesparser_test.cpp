/*
 * Tests the services-table parser in four ways: single lines given to ParseLine, whole files read
 * by the constructor that takes a path, a missing or unreadable path, and the system's own table.
 * The parser keeps its entries as a singly linked list that starts at Head() and continues through
 * m_next. Entries flattens that list into (port, protocol number, name) tuples so a whole result
 * can be compared in one EXPECT_EQ. A parser built on an empty path starts empty and is fed lines
 * directly; ServicesFile writes bytes into a per-test folder and lets the constructor read them.
 */
#include "settings/servicesparser.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/settings/settingstesting.h"

namespace {

using namespace std::string_literals;
using Entry = std::tuple<int, int, std::string>;  // port, protocol, name

// Follows m_next from Head() until it is null and keeps list order, so callers see exactly the
// order in which the parser linked its entries.
std::vector<Entry> Entries(const CServicesParser& parser) {
    std::vector<Entry> entries;
    for (const CServiceEntry* e = parser.Head(); e != nullptr; e = e->m_next.get()) {
        entries.emplace_back(e->m_port, e->m_protocol, e->m_name);
    }
    return entries;
}

class ServicesFile : public TempFolderTest {
protected:
    // Builds the parser on the path right after writing the file; nothing here calls Load, so the
    // result depends on the constructor reading the file itself.
    std::vector<Entry> Load(const std::string& bytes) {
        Put(m_dir + "/services", bytes);
        const CServicesParser parser(m_dir + "/services");
        return Entries(parser);
    }
};

TEST(ServicesLine, AcceptedAndRejectedLines) {
    struct Case {
        std::string line;
        std::vector<Entry> entries;
    };
    // A line gives at most one entry. The protocol becomes its number in any letter case (tcp 6,
    // udp 17, icmp 1). Lines give nothing when the port is outside 1..65535, the protocol is
    // unknown, the slash or port is missing, the line starts with '#', or it is blank. Text after
    // the protocol and a blank, such as "alias", is ignored.
    const std::vector<Case> cases = {
        {"echo 7/tcp", {{7, 6, "echo"}}},
        {"  ftp   21/TCP  # File Transfer [Control]\n", {{21, 6, "ftp"}}},
        {"ping 7/icmp", {{7, 1, "ping"}}},
        {"domain 53/Udp\r\n", {{53, 17, "domain"}}},
        {"top 65535/udp alias", {{65535, 17, "top"}}},
        {"s 1/tcp", {{1, 6, "s"}}},
        {"lead \t 9/tcp", {{9, 6, "lead"}}},  // the number's conversion skips any white space
        {"x 0/tcp", {}},
        {"x 70000/udp", {}},
        {"x 65536/udp", {}},
        {"x 53/sctp", {}},
        {"x 53/tcpx", {}},
        {"x 53/", {}},
        {"x abc/tcp", {}},
        {"#echo 7/tcp", {}},
        {"", {}},
        {"\n", {}},
        {"\r\n", {}},
        {"echo7/tcp", {}},        // no blank after the name
        {"echo 7tcp", {}},        // no slash before the protocol
        {"echo\t7/tcp", {}},      // a tab is not a blank
        {"echo 7/tcp\t# c", {}},  // ... so the protocol name runs on
        {"   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        // Each case gets a fresh parser with no file behind it, so only the line under test can
        // add entries.
        CServicesParser parser("");
        parser.ParseLine(c.line.c_str());
        EXPECT_EQ(Entries(parser), c.entries);
    }
    // A line whose name comes after blanks is not a comment, whatever the name is.
    CServicesParser parser("");
    // Only a '#' in the very first column marks a comment; here the blanks are skipped and '#'
    // becomes the service name.
    parser.ParseLine(" # 7/tcp");
    EXPECT_EQ(Entries(parser), (std::vector<Entry>{{7, 6, "#"}}));
}

TEST_F(ServicesFile, EntriesComeInTheReverseOrderOfTheirLines) {
    // Lines a then b come back as b then a. In the second file the line "bad" is dropped, and both
    // copies of the duplicate are kept.
    EXPECT_EQ(Load("a 1/tcp\nb 2/udp\n"), (std::vector<Entry>{{2, 17, "b"}, {1, 6, "a"}}));
    // The same port and protocol may come more than once.
    EXPECT_EQ(Load("a 1/tcp\nbad\na 1/tcp\n"), (std::vector<Entry>{{1, 6, "a"}, {1, 6, "a"}}));
}

TEST_F(ServicesFile, OddBytesNeverLoseTheFollowingLines) {
    struct Case {
        std::string bytes;
        std::vector<Entry> entries;
    };
    // In the 299-x case, the first piece is all x's, has no port and is rejected; "svc 9/tcp" then
    // stands alone and parses. The 2000-nine line breaks into pieces that all fail, and the 100000
    // blanks give only empty pieces. In every case the line that follows still arrives.
    const std::vector<Case> cases = {
        {"c 3/tcp", {{3, 6, "c"}}},  // no final line end
        {"a 1/tcp\0junk\nb 2/udp\n"s, {{2, 17, "b"}, {1, 6, "a"}}},
        {"\0\0\0\nb 2/udp\n"s, {{2, 17, "b"}}},
        // A lone CR does not end a line: the protocol name ends at it.
        {"a 1/tcp\rb 2/udp\r", {{1, 6, "a"}}},
        {"a 1/tcp\r\nb 2/udp\n\r\nc 3/icmp", {{3, 1, "c"}, {2, 17, "b"}, {1, 6, "a"}}},
        // A line longer than the buffer arrives in pieces of 299 characters, each a line.
        {std::string(299, 'x') + "svc 9/tcp\nz 5/udp\n", {{5, 17, "z"}, {9, 6, "svc"}}},
        {"long " + std::string(2000, '9') + "/tcp\nz 5/udp\n", {{5, 17, "z"}}},
        {std::string(100000, ' ') + "\nz 5/udp", {{5, 17, "z"}}},
    };
    for (const Case& c : cases) {
        // Only the first 40 bytes are traced, which keeps failure messages short for the very
        // large inputs.
        SCOPED_TRACE(testing::PrintToString(c.bytes.substr(0, 40)));
        EXPECT_EQ(Load(c.bytes), c.entries);
    }
}

TEST_F(ServicesFile, MissingFileLeavesTheTableEmpty) {
    CServicesParser parser(m_dir + "/services");
    EXPECT_EQ(parser.Head(), nullptr);
    // With no file at the path, Load reports failure and the table stays empty.
    EXPECT_FALSE(parser.Load());
    std::filesystem::create_directory(m_dir + "/services");
    // With a folder in the file's place, Load must either fail or leave the table empty.
    EXPECT_FALSE(parser.Load() && parser.Head() != nullptr);
}

// The system's own table, with its tabs turned into blanks, reads line for line.
TEST_F(ServicesFile, SystemServicesFileReadsWithoutLoss) {
    // The expected table is built independently of the parser. Tabs become blanks because the
    // parser accepts only a blank between name and port. Each kept line is inserted at the front,
    // which matches the parser's reverse order.
    std::ifstream in("/etc/services");
    if (!in) {
        GTEST_SKIP() << "no /etc/services";
    }
    std::string bytes;
    std::vector<Entry> expected;
    for (std::string line; std::getline(in, line);) {
        for (char& c : line) {
            c = c == '\t' ? ' ' : c;
        }
        bytes += line + "\n";
        std::istringstream fields(line);
        std::string name, portAndProtocol;
        // Skips blank lines, lines starting with '#' and lines with fewer than two fields, as the
        // parser does.
        if (line.empty() || line[0] == '#' || !(fields >> name >> portAndProtocol)) {
            continue;
        }
        const auto slash = portAndProtocol.find('/');
        const int port = std::stoi(portAndProtocol.substr(0, slash));
        const std::string protocol = portAndProtocol.substr(slash + 1);
        // Only tcp and udp lines are expected; any other protocol is left out of the comparison.
        const int number = protocol == "tcp" ? 6 : protocol == "udp" ? 17 : -1;
        if (number > 0) {
            expected.emplace(expected.begin(), port, number, name);
        }
    }
    // Requires a table of real size, so an almost empty system file cannot pass by accident.
    ASSERT_GT(expected.size(), 100u);
    EXPECT_EQ(Load(bytes), expected);
}

TEST(ServicesFileName, IsBesideTheExecutable) {
    // The path is cut after its last '/' and "services" is added; a name with no slash gives plain
    // "services", and a trailing slash keeps the whole path.
    EXPECT_EQ(CServicesParser::ServicesFileFor("/opt/fw/fleetwing"), "/opt/fw/services");
    EXPECT_EQ(CServicesParser::ServicesFileFor("/fleetwing"), "/services");
    EXPECT_EQ(CServicesParser::ServicesFileFor("fleetwing"), "services");
    EXPECT_EQ(CServicesParser::ServicesFileFor("/a.b/c/"), "/a.b/c/services");
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // The default constructor uses the running program's own path, read here from /proc/self/exe.
    EXPECT_EQ(CServicesParser().FileName(), self.substr(0, self.rfind('/') + 1) + "services");
}

TEST(ServicesTable, LongTableIsFreedWithoutDeepRecursion) {
    CServicesParser parser("");
    // Adds a million identical entries; the part being tested is the destruction at the end of the
    // scope, which must free the whole chain without crashing.
    for (int i = 0; i < 1000000; ++i) {
        parser.ParseLine("s 1/tcp");
    }
    EXPECT_NE(parser.Head(), nullptr);
}

}  // namespace
