/*
 * Keeps the user's preferences as four-byte little-endian values under the product's key in the
 * current user's registry hive. Also manages the Run value that starts the program with -tray when
 * the user logs on. ReadPreferences falls back to the StoredPreferences defaults value by value,
 * and wholly when the key cannot be opened. WritePreferences creates the key and stores three of
 * the four values, parsed from text by AtoiPrefix. Every key opened is closed before its function
 * returns, and failures are silent.
 */
#include "settings/preferences.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/registry/registry.h"
#include "platform/shell/cmdline.h"
#include "settings/executablepath.h"

namespace {

constexpr const char* kProductName = "Fleetwing";
constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kRunValue = "Fleetwing";

std::string ProductKey() {
    char path[64];
    std::snprintf(path, sizeof path, "SOFTWARE\\%s", kProductName);
    return path;
}

// The value's first 4 bytes over the default, as a little-endian integer.
std::int32_t ReadDword(win::HKEY key, const char* name, std::int32_t defaultValue) {
    // Filling the buffer with the default's bytes first means a query that writes nothing, such as
    // one for an absent value, leaves the default; the query's result is not checked.
    win::BYTE buffer[4];
    const auto bits = static_cast<std::uint32_t>(defaultValue);
    for (int i = 0; i < 4; ++i) {
        buffer[i] = static_cast<win::BYTE>(bits >> (8 * i));
    }
    win::DWORD size = sizeof buffer;
    win::RegQueryValueEx(key, name, nullptr, nullptr, buffer, &size);
    std::uint32_t value = 0;
    // Reassembles the value from the highest byte down: bytes 2C 01 00 00 give 300.
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | buffer[i];
    }
    return static_cast<std::int32_t>(value);
}

void WriteDword(win::HKEY key, const char* name, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    win::BYTE data[4];
    for (int i = 0; i < 4; ++i) {
        // Lowest byte first, the layout that ReadDword expects.
        data[i] = static_cast<win::BYTE>(bits >> (8 * i));
    }
    win::RegSetValueEx(key, name, 0, win::REG_DWORD, data, sizeof data);
}

}  // namespace

StoredPreferences ReadPreferences() {
    StoredPreferences stored;
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, ProductKey().c_str(), 0, win::KEY_QUERY_VALUE,
                          &key) != win::ERROR_SUCCESS) {
        // Without the key, every field keeps its default.
        return stored;
    }
    stored.checkPeriodNum = ReadDword(key, "CheckPeriodNum", stored.checkPeriodNum);
    stored.accelerateN = ReadDword(key, "AccelerateN", stored.accelerateN);
    stored.checkPeriodCombo = ReadDword(key, "CheckPeriodCombo", stored.checkPeriodCombo);
    stored.network = ReadDword(key, "Network", stored.network);
    win::RegCloseKey(key);
    return stored;
}

void WritePreferences(const std::string& checkPeriodText, std::int32_t checkPeriodUnit,
                      const std::string& accelerateText) {
    win::HKEY key = nullptr;
    if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, ProductKey().c_str(), 0, nullptr,
                            win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != win::ERROR_SUCCESS) {
        return;
    }
    // Network is not written here, so whatever it holds stays.
    WriteDword(key, "CheckPeriodNum", AtoiPrefix(checkPeriodText));
    WriteDword(key, "CheckPeriodCombo", checkPeriodUnit);
    WriteDword(key, "AccelerateN", AtoiPrefix(accelerateText));
    win::RegCloseKey(key);
}

std::int32_t AtoiPrefix(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // The limit is 2^31, the magnitude of the most negative 32-bit value. Clamping at it on each
    // step keeps magnitude * 10 + 9 inside 64 bits.
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        magnitude = std::min<std::int64_t>(magnitude * 10 + (*p - '0'), kLimit);
    }
    // A negative value may reach -2147483648, while a positive one stops at 2147483647:
    // "-99999999999" gives -2147483648, "12abc" gives 12, and text without digits gives 0.
    const std::int64_t value = negative ? -magnitude : std::min(magnitude, kLimit - 1);
    return static_cast<std::int32_t>(value);
}

bool IsRunEntryPresent() {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kRunKey, 0, win::KEY_QUERY_VALUE, &key) !=
        win::ERROR_SUCCESS) {
        return false;
    }
    // Null data and a null size ask only whether the value exists, whatever its type or length.
    const bool present = win::RegQueryValueEx(key, kRunValue, nullptr, nullptr, nullptr, nullptr) ==
                         win::ERROR_SUCCESS;
    win::RegCloseKey(key);
    return present;
}

std::string RunEntryCommand(const std::string& executable) {
    // A Linux path may hold what a Windows path cannot: a quote, or a backslash in front of
    // the closing quote. Such a path gets the command line's escapes so that it reads back.
    if (executable.find('"') != std::string::npos || executable.ends_with('\\')) {
        return win::cmdline::JoinCommandLine({executable, "-tray"});
    }
    // /opt/fw gives "/opt/fw" -tray.
    return "\"" + executable + "\" -tray";
}

void SetRunEntry(bool on) {
    win::HKEY key = nullptr;
    // The Run key is opened, not created; without it nothing is written or deleted.
    if (win::RegOpenKeyEx(win::HKEY_CURRENT_USER, kRunKey, 0, win::KEY_ALL_ACCESS, &key) !=
        win::ERROR_SUCCESS) {
        return;
    }
    if (on) {
        // The whole path, however long: a cut one would start nothing, or something else.
        const std::string executable = FullExecutablePath();
        // An empty path writes nothing, leaving any entry already there as it was.
        if (!executable.empty()) {
            const std::string data = RunEntryCommand(executable);
            // The size counts the terminating null, which REG_SZ data carries.
            win::RegSetValueEx(key, kRunValue, 0, win::REG_SZ,
                               reinterpret_cast<const win::BYTE*>(data.c_str()),
                               static_cast<win::DWORD>(data.size() + 1));
        }
    } else {
        win::RegDeleteValue(key, kRunValue);
    }
    win::RegCloseKey(key);
}
