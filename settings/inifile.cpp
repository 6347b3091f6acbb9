/*
 * Reads and writes one settings file by section and key through the private-profile functions,
 * with the file name fixed at construction. Unsigned reads go through ReadString and then
 * ParseUnsigned32, so they parse as strtoul does. Every write goes through WriteString, which
 * quotes text that would not read back unchanged.
 */
#include "settings/inifile.h"

#include <cstdio>
#include <limits>
#include <utility>

#include "platform/profile/inidocument.h"
#include "platform/profile/profile.h"
#include "settings/executablepath.h"

std::uint32_t ParseUnsigned32(const char* text) {
    const char* p = text;
    // These are the blanks that isspace knows in the C locale: space, and tab through carriage
    // return.
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
    std::uint64_t value = 0;
    bool overflow = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
        // Holding value at the 32-bit maximum keeps value * 10 + 9 inside 64 bits, however many
        // digits follow.
        if (value > kMax) {
            overflow = true;
            value = kMax;
        }
    }
    // Overflow wins over the sign, as in strtoul: "-99999999999" gives 4294967295, not its
    // negation.
    if (overflow) {
        return std::numeric_limits<std::uint32_t>::max();
    }
    const auto result = static_cast<std::uint32_t>(value);
    // Unsigned negation wraps: "-5" gives 4294967291.
    return negative ? 0u - result : result;
}

std::string CIniFile::SettingsFileFor(std::string_view executable) {
    std::string name(executable);
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // The check slash < dot limits the cut to the file name, so a dot in a directory name is left
    // alone.
    if (dot != std::string::npos && (slash == std::string::npos || slash < dot)) {
        name.resize(dot);
    }
    return name + ".ini";
}

CIniFile::CIniFile() {
    // Without a path of its own the program has no settings file: reads give the defaults and
    // writes go nowhere.
    if (const std::string executable = FullExecutablePath(); !executable.empty()) {
        m_fileName = SettingsFileFor(executable);
    }
}

CIniFile::CIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}

CIniFile::~CIniFile() = default;

std::int32_t CIniFile::ReadInt(const char* section, const char* key,
                               std::int32_t defaultValue) const {
    return static_cast<std::int32_t>(
        win::GetPrivateProfileInt(section, key, defaultValue, m_fileName.c_str()));
}

std::string CIniFile::ReadString(const char* section, const char* key,
                                 const char* defaultValue) const {
    // A text that fills the buffer may have been cut: read it again with more room.
    for (std::size_t size = 512;; size *= 2) {
        std::string text(size, '\0');
        const win::DWORD length =
            win::GetPrivateProfileString(section, key, defaultValue, text.data(),
                                         static_cast<win::DWORD>(size), m_fileName.c_str());
        // The function gives back size - 1 when it had to cut the text, so only a length below
        // size - 1 proves the whole value fit. A length of 511 at 512 bytes is read again at 1024.
        // From 1 GB on, what was read is returned as it is.
        if (length + 1 < size || size >= (std::size_t{1} << 30)) {
            text.resize(length);
            return text;
        }
    }
}

std::uint32_t CIniFile::ReadUnsigned(const char* section, const char* key,
                                     std::uint32_t defaultValue) const {
    char defaultText[16];
    // The default goes in as text so that an absent key takes the same parse. A key that is
    // present but empty has no digits and gives 0.
    std::snprintf(defaultText, sizeof defaultText, "%u", defaultValue);
    return ParseUnsigned32(ReadString(section, key, defaultText).c_str());
}

void CIniFile::WriteString(const char* section, const char* key, std::string_view text) const {
    std::string stored(text);
    // ReadForm gives what a later read would make of the text, and only when that differs is the
    // text stored in quotes.
    if (win::ini::IniDocument::ReadForm(stored) != stored) {
        stored = "\"" + stored + "\"";
    }
    win::WritePrivateProfileString(section, key, stored.c_str(), m_fileName.c_str());
}

void CIniFile::WriteInt(const char* section, const char* key, std::int32_t value) const {
    char text[16];
    // Sixteen bytes hold the longest value, -2147483648, with its terminator.
    std::snprintf(text, sizeof text, "%d", value);
    WriteString(section, key, text);
}

void CIniFile::WriteUnsigned(const char* section, const char* key, std::uint32_t value) const {
    char text[16];
    std::snprintf(text, sizeof text, "%u", value);
    WriteString(section, key, text);
}
