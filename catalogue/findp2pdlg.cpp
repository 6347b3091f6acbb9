/*
 * Reads and writes the registry for the catalogue holder. Detection first opens every lookup key
 * of a known client, then takes the first lookup whose value reads and passes its treatment as the
 * row's path. The stored choice is read from, or written under, the product key of the current
 * user. Each opened key is held by OpenedKey, so it is closed when the operation returns, on early
 * exits too.
 */
#include "catalogue/findp2pdlg.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// A key opened for one operation, closed when it ends.
class OpenedKey {
public:
    OpenedKey() = default;
    explicit OpenedKey(win::HKEY key) : m_key(key) {}
    // Moving takes the handle and leaves null behind, so a key that is moved within the vector is
    // closed exactly once.
    OpenedKey(OpenedKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr)) {}
    OpenedKey& operator=(OpenedKey&&) = delete;
    ~OpenedKey() {
        if (m_key != nullptr) {
            win::RegCloseKey(m_key);
        }
    }
    win::HKEY Get() const { return m_key; }

private:
    win::HKEY m_key = nullptr;
};

std::string LoadChoice(const char* name, win::DWORD capacity) {
    const auto key =
        OpenKeyForRead(win::HKEY_CURRENT_USER, CFindP2PDlg::kProductKey, win::KEY_QUERY_VALUE);
    if (!key) {
        return {};
    }
    const OpenedKey opened(*key);
    return ReadValueText(opened.Get(), name, capacity).value_or(std::string());
}

void SaveChoice(const char* name, const std::string& text) {
    win::HKEY key = nullptr;
    win::DWORD disposition = 0;
    // Opens the product key or creates it when absent, so a first save also succeeds.
    if (win::RegCreateKeyEx(win::HKEY_CURRENT_USER, CFindP2PDlg::kProductKey, 0, nullptr,
                            win::REG_OPTION_NON_VOLATILE, win::KEY_ALL_ACCESS, nullptr, &key,
                            &disposition) != win::ERROR_SUCCESS) {
        return;
    }
    const OpenedKey opened(key);
    // The size counts the terminating zero, so "abc" is stored as 4 bytes.
    win::RegSetValueEx(opened.Get(), name, 0, win::REG_SZ,
                       reinterpret_cast<const win::BYTE*>(text.c_str()),
                       static_cast<win::DWORD>(text.size() + 1));
}

}  // namespace

std::optional<win::HKEY> OpenKeyForRead(win::HKEY hive, const char* subkey, win::DWORD access) {
    win::HKEY key = nullptr;
    if (win::RegOpenKeyEx(hive, subkey, 0, access, &key) != win::ERROR_SUCCESS) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> ReadValueText(win::HKEY key, const char* name, win::DWORD capacity) {
    std::vector<char> buffer(capacity);
    win::DWORD size = capacity;
    if (win::RegQueryValueEx(key, name, nullptr, nullptr,
                             reinterpret_cast<win::BYTE*>(buffer.data()),
                             &size) != win::ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The size the query reports is clamped to capacity, and the text is cut at the first zero
    // byte. For example, "C:\a" with its terminator reports 5 bytes, the zero is found at offset
    // 4, and "C:\a" is returned. A value without a zero keeps all its bytes.
    const std::size_t length = std::min<std::size_t>(size, capacity);
    const void* zero = std::memchr(buffer.data(), 0, length);
    return std::string(buffer.data(),
                       zero != nullptr ? static_cast<const char*>(zero) - buffer.data() : length);
}

bool CFindP2PDlg::Detect(std::size_t row) {
    const CKnownClient& client = KnownClients().at(row);
    // All keys stay open until Detect returns; a key that fails to open is stored as null so
    // indices still match the lookups.
    std::vector<OpenedKey> keys;
    keys.reserve(client.lookupCount);
    bool anyOpen = false;
    for (std::size_t i = 0; i < client.lookupCount; ++i) {
        const CClientLookup& lookup = client.lookups[i];
        const auto key = OpenKeyForRead(lookup.hive, lookup.subkey, win::KEY_READ);
        anyOpen = anyOpen || key.has_value();
        keys.emplace_back(key.value_or(nullptr));
    }
    if (!anyOpen) {
        return false;
    }
    // Lookups are tried in catalogue order, and the first one whose value reads and passes its
    // treatment sets the path. The path changes only on that success.
    for (std::size_t i = 0; i < client.lookupCount; ++i) {
        if (keys[i].Get() == nullptr) {
            continue;
        }
        const CClientLookup& lookup = client.lookups[i];
        const auto text = ReadValueText(keys[i].Get(), lookup.value, kDetectCapacity);
        if (!text) {
            continue;
        }
        const auto treated = ApplyTreatment(lookup.treatment, *text);
        if (!treated) {
            continue;
        }
        m_paths[row] = FormatPath(lookup.pathFormat, *treated);
        return true;
    }
    return false;
}

std::string CFindP2PDlg::LoadChosenName() const {
    return LoadChoice("APP_NAME", kNameCapacity);
}

std::string CFindP2PDlg::LoadChosenPath() const {
    return LoadChoice("APP_PATH", kPathCapacity);
}

void CFindP2PDlg::SaveChosenName(const std::string& label) const {
    SaveChoice("APP_NAME", label);
}

void CFindP2PDlg::SaveChosenPath(const std::string& path) const {
    SaveChoice("APP_PATH", path);
}
