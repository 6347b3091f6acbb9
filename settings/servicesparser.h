// The services table: the (port, protocol, name) lines of the file "services" in the
// executable's folder, read when the object is made.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct CServiceEntry {
    std::uint16_t m_port = 0;     // 1 to 65535
    std::uint8_t m_protocol = 0;  // 6 TCP, 17 UDP, 1 ICMP
    std::string m_name;
    std::unique_ptr<CServiceEntry> m_next;
};

class CServicesParser {
public:
    // Reads the file "services" in the running executable's folder.
    CServicesParser();
    // Reads the given file; for tests and tools.
    explicit CServicesParser(std::string fileName);
    virtual ~CServicesParser();
    CServicesParser(const CServicesParser&) = delete;
    CServicesParser& operator=(const CServicesParser&) = delete;

    // The services file beside an executable: everything after the path's last slash replaced
    // by "services" (the whole text when it has none).
    static std::string ServicesFileFor(std::string_view executable);

    // Empties the table and reads the file again, line by line in pieces of at most 299
    // characters. False when the file cannot be opened (the table stays empty).
    bool Load();

    // Adds the entry of one line of the form
    //     [blanks] name blanks port ... /protocol [blank or line end, then anything]
    // in front of the table, where a blank is a space (a tab is an ordinary character), the
    // port a decimal number from 1 to 65535 and the protocol tcp, udp or icmp in any letter
    // case. A comment ("#" first), an empty line or any other line adds nothing.
    void ParseLine(const char* line);

    const CServiceEntry* Head() const { return m_head.get(); }
    const std::string& FileName() const { return m_fileName; }

private:
    void Clear();

    std::string m_fileName;
    // The entries in the reverse order of their lines.
    std::unique_ptr<CServiceEntry> m_head;
};

// The process's services table, made during static initialisation after theApp.
extern CServicesParser theServices;
