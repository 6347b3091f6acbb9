// A settings file named after the executable, read and written by section and key through the
// private-profile functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CIniFile {
public:
    // The file named after the running executable (see SettingsFileFor).
    CIniFile();
    // The given file; for tests and tools.
    explicit CIniFile(std::string fileName);
    virtual ~CIniFile();
    CIniFile(const CIniFile&) = delete;
    CIniFile& operator=(const CIniFile&) = delete;

    // The settings file of an executable: its path ended at the last full stop of its file
    // name, when the name has one, then ".ini": /opt/fw and /opt/fw.bin give /opt/fw.ini,
    // /opt/fw.old.bin gives /opt/fw.old.ini, /opt/my.dir/fw gives /opt/my.dir/fw.ini.
    static std::string SettingsFileFor(std::string_view executable);

    const std::string& FileName() const { return m_fileName; }

    // The key's value as a signed integer; defaultValue when the key is absent or empty.
    std::int32_t ReadInt(const char* section, const char* key, std::int32_t defaultValue) const;
    // The key's text, whole; defaultValue when the key is absent.
    std::string ReadString(const char* section, const char* key, const char* defaultValue) const;
    // The key's text as an unsigned decimal number: white space skipped, an optional sign (a
    // minus negates modulo 2^32), digits up to the first other character (none: 0), a number
    // above 4294967295 counting as 4294967295. defaultValue when the key is absent.
    std::uint32_t ReadUnsigned(const char* section, const char* key,
                               std::uint32_t defaultValue) const;

    // Failures are silent: a file that cannot be written keeps what it held. A text that
    // would not read back as it is (blanks at either end, enclosing quotes) is stored quoted.
    void WriteString(const char* section, const char* key, std::string_view text) const;
    void WriteInt(const char* section, const char* key, std::int32_t value) const;
    void WriteUnsigned(const char* section, const char* key, std::uint32_t value) const;

protected:
    std::string m_fileName;
};

// Converts text as the C runtime's strtoul does for a 32-bit unsigned long, base 10.
std::uint32_t ParseUnsigned32(const char* text);
