/*
 * Reads a services file into a singly linked list of port, protocol and name entries. The
 * constructors choose the file, either beside the running executable or as given, and call Load.
 * Load empties the list and passes each piece read by fgets to ParseLine. ParseLine pushes each
 * accepted line's entry onto the head.
 */
#include "settings/servicesparser.h"

#include <cstdio>
#include <cstring>
#include <utility>

#include "settings/executablepath.h"
#include "settings/inifile.h"

namespace {

// A longer line reaches ParseLine in pieces of 299 characters, each parsed as a line of its own.
constexpr int kLineBuffer = 300;

// The protocol numbers of the names a services line may give.
int ProtocolNumber(std::string name) {
    // Lowercased so "TCP" and "Tcp" match; any other name gives -1 and ParseLine drops the line.
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (name == "tcp") {
        return 6;
    }
    if (name == "udp") {
        return 17;
    }
    if (name == "icmp") {
        return 1;
    }
    return -1;
}

}  // namespace

std::string CServicesParser::ServicesFileFor(std::string_view executable) {
    // Only '/' separates folders: "/opt/fw/mon" gives "/opt/fw/services".
    const auto slash = executable.rfind('/');
    if (slash == std::string_view::npos) {
        return "services";
    }
    return std::string(executable.substr(0, slash + 1)) + "services";
}

CServicesParser::CServicesParser() {
    // An empty path leaves m_fileName empty, so Load returns false and the table stays empty.
    if (const std::string executable = FullExecutablePath(); !executable.empty()) {
        m_fileName = ServicesFileFor(executable);
    }
    Load();
}

CServicesParser::CServicesParser(std::string fileName) : m_fileName(std::move(fileName)) {
    Load();
}

CServicesParser::~CServicesParser() {
    Clear();
}

void CServicesParser::Clear() {
    // One entry at a time: a long table must not unwind as a deep recursion.
    while (m_head) {
        m_head = std::move(m_head->m_next);
    }
}

bool CServicesParser::Load() {
    Clear();
    if (m_fileName.empty()) {
        return false;
    }
    std::FILE* file = std::fopen(m_fileName.c_str(), "r");
    if (file == nullptr) {
        return false;
    }
    char line[kLineBuffer];
    while (std::fgets(line, kLineBuffer, file) != nullptr) {
        ParseLine(line);
    }
    std::fclose(file);
    return true;
}

void CServicesParser::ParseLine(const char* line) {
    // Only the first character is tested, so an indented "#" line is still parsed.
    if (line == nullptr || *line == '#' || *line == '\r' || *line == '\n') {
        return;
    }
    const char* p = line;
    while (*p == ' ') {
        ++p;
    }
    const char* nameEnd = std::strchr(p, ' ');
    if (nameEnd == nullptr) {
        return;  // no blank after the name
    }
    std::string name(p, nameEnd);
    p = nameEnd;
    while (*p == ' ') {
        ++p;
    }
    const std::uint32_t port = ParseUnsigned32(p);
    if (port == 0 || port > 65535) {
        return;
    }
    // Searched from the port on, so text between the digits and the slash is skipped: "x 80
    // foo/udp" is accepted.
    const char* slash = std::strchr(p, '/');
    if (slash == nullptr) {
        return;  // no protocol
    }
    const char* protocol = slash + 1;
    // A tab ends nothing here, so "tcp\t" fails to match.
    const std::size_t protocolLength = std::strcspn(protocol, " \r\n");
    const int number = ProtocolNumber(std::string(protocol, protocolLength));
    if (number < 0) {
        return;
    }
    auto entry = std::make_unique<CServiceEntry>();
    entry->m_port = static_cast<std::uint16_t>(port);
    entry->m_protocol = static_cast<std::uint8_t>(number);
    entry->m_name = std::move(name);
    entry->m_next = std::move(m_head);
    m_head = std::move(entry);
}
