// The catalogue holder: detection of the known clients in the registry, one executable path
// per catalogue row, and the stored choice of the run list. A holder serves one run-list
// operation and is then dropped, so every detection reads the registry afresh.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

#include "catalogue/knownclients.h"
#include "platform/base/wintypes.h"

class CFindP2PDlg {
public:
    // The read capacities in bytes, terminator included: a longer value cannot be read.
    static constexpr win::DWORD kDetectCapacity = 256;
    static constexpr win::DWORD kNameCapacity = 50;
    static constexpr win::DWORD kPathCapacity = 1000;
    // Where the choice is stored, under HKEY_CURRENT_USER.
    static constexpr const char* kProductKey = "SOFTWARE\\Fleetwing";

    CFindP2PDlg() = default;
    CFindP2PDlg(const CFindP2PDlg&) = delete;
    CFindP2PDlg& operator=(const CFindP2PDlg&) = delete;

    // Runs the lookups of catalogue row (0 to 17, in catalogue order). When the client is
    // installed, the row's path is replaced by its executable's path and the result is true;
    // otherwise the path is left as it was. Nothing is reported.
    bool Detect(std::size_t row);
    // The row's path: empty until Detect has found the client.
    const std::string& Path(std::size_t row) const { return m_paths.at(row); }

    // The stored choice: "APP_NAME" (the label) and "APP_PATH" (the executable) under the
    // product key. A load that fails for any reason gives the empty text; a save that fails
    // is dropped.
    std::string LoadChosenName() const;
    std::string LoadChosenPath() const;
    void SaveChosenName(const std::string& label) const;
    void SaveChosenPath(const std::string& path) const;

private:
    std::array<std::string, kKnownClientCount> m_paths;
};

// The two registry operations detection and the stored choice read with.
// Opens hive\subkey with access (and no registry-view flag); nothing when it does not open.
std::optional<win::HKEY> OpenKeyForRead(win::HKEY hive, const char* subkey, win::DWORD access);
// The value's text up to its first zero byte, read into capacity bytes whatever its type;
// nothing when it is missing or does not fit.
std::optional<std::string> ReadValueText(win::HKEY key, const char* name, win::DWORD capacity);
