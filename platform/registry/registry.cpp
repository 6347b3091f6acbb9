/*
 * Implements the 8-bit registry calls over numbered handles, each standing for a root, a key path
 * and the access asked for. Every call first turns its handle into an OpenKey through HandleTable,
 * so the two predefined roots need no opening. Writes go only to our own hive file for the root,
 * through HiveFile::Update. Reads look in our hive, then in each Wine prefix's hive, which is only
 * read. The current user's Run key and the keys around it never reach a hive: its values go to the
 * autostart functions. Values cross between the callers' UTF-8 and the hives' UTF-16LE in
 * ExternalData and InternalValue.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/unicode.h"
#include "platform/registry/autostart.h"
#include "platform/registry/hivefile.h"
#include "platform/registry/hiveindex.h"

namespace win {

namespace {

using reg::Hive;
using reg::HiveFile;
using reg::Value;

// Compared without regard to case, and only under the user root.
constexpr std::u16string_view kRunKey = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
// Spelled with doubled backslashes, the escaped form that hive text uses; kMachineRoot is written
// the same way.
constexpr std::string_view kUserRoot = "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000";
constexpr std::string_view kMachineRoot = "REGISTRY\\\\Machine";

enum class Root { User, Machine };

// What a handle stands for. Each handle holds its own copy, so closing one handle never changes
// another.
struct OpenKey {
    Root root = Root::User;
    std::u16string path;  // components joined by single backslashes; empty for the root
    // The caller's requested mask. It is checked against KEY_QUERY_VALUE, KEY_SET_VALUE and
    // KEY_CREATE_SUB_KEY, and its KEY_WOW64 bits choose where WineCandidates looks.
    REGSAM access = 0;
};

// The predefined roots are answered by Get itself and never stored. Every other handle is a number
// in the map until RegCloseKey removes it.
class HandleTable {
public:
    HKEY Add(OpenKey key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The numbers run 0x1004, 0x1008, and so on upward, so a closed handle's number is not
        // given out again by the next Add.
        m_next += 4;
        m_keys.emplace(m_next, std::move(key));
        return reinterpret_cast<HKEY>(m_next);
    }
    // Returns a copy, so the caller can keep using it after the lock is released or the handle is
    // closed. Both roots come with KEY_ALL_ACCESS and an empty path.
    std::optional<OpenKey> Get(HKEY key) {
        if (key == HKEY_CURRENT_USER) {
            return OpenKey{Root::User, {}, KEY_ALL_ACCESS};
        }
        if (key == HKEY_LOCAL_MACHINE) {
            return OpenKey{Root::Machine, {}, KEY_ALL_ACCESS};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_keys.find(reinterpret_cast<UINT_PTR>(key));
        if (it == m_keys.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    // True only when the handle was open, so a second close of the same handle fails.
    bool Remove(HKEY key) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_keys.erase(reinterpret_cast<UINT_PTR>(key)) == 1;
    }

private:
    std::mutex m_mutex;
    UINT_PTR m_next = 0x1000;
    std::unordered_map<UINT_PTR, OpenKey> m_keys;
};

HandleTable& Handles() {
    static auto* table = new HandleTable;  // outlives every static that may close a key
    return *table;
}

// One HiveFile per path, so each file is parsed once per version. The paths follow the
// environment, which tests change.
HiveFile& HiveAt(const std::string& path, std::string_view root) {
    // The map is created on the heap and never freed, like the handle table, so it still exists
    // while other statics are being destroyed.
    static std::mutex mutex;
    static auto* files = new std::map<std::string, std::unique_ptr<HiveFile>>;
    std::lock_guard<std::mutex> lock(mutex);
    // operator[] adds an empty slot for a new path, and that slot is filled just below.
    auto& file = (*files)[path];
    if (!file) {
        file = std::make_unique<HiveFile>(path, std::string(root));
    }
    return *file;
}

// The path is built again on every call, so a change to the store folder takes effect on the next
// call.
HiveFile& OwnHive(Root root) {
    return root == Root::User ? HiveAt(paths::StoreFolder() + "/user.reg", kUserRoot)
                              : HiveAt(paths::StoreFolder() + "/system.reg", kMachineRoot);
}

// One index per prefix hive file, re-read when the file changes.
const reg::ReadOnlyHiveFile& PrefixHiveAt(const std::string& path) {
    static std::mutex mutex;
    static auto* files = new std::map<std::string, std::unique_ptr<reg::ReadOnlyHiveFile>>;
    std::lock_guard<std::mutex> lock(mutex);
    auto& file = (*files)[path];
    if (!file) {
        file = std::make_unique<reg::ReadOnlyHiveFile>(path);
    }
    return *file;
}

// The hives of the user's Wine prefixes for root, in the order in which they answer.
std::vector<std::shared_ptr<const reg::HiveIndex>> PrefixHives(Root root) {
    // Each Load gives a shared snapshot of one prefix's index. The list keeps those snapshots
    // alive for the caller even if a file is read again meanwhile.
    std::vector<std::shared_ptr<const reg::HiveIndex>> hives;
    for (const std::string& prefix : paths::WinePrefixes()) {
        hives.push_back(
            PrefixHiveAt(prefix + (root == Root::User ? "/user.reg" : "/system.reg")).Load());
    }
    return hives;
}

// True only when path lies strictly below prefix. "Software\\X" is below "Software"; "Software"
// and "SoftwareX" are not.
bool StartsWithKey(std::u16string_view path, std::u16string_view prefix) {
    return path.size() > prefix.size() &&
           text::EqualNoCase(path.substr(0, prefix.size()), prefix) && path[prefix.size()] == u'\\';
}

// The Run key and every key on the way to it always exist, and no key exists below it, because the
// autostart folder holds values but no subkeys. For example, "software\\microsoft" counts as above
// the key, since the Run path starts with it followed by a backslash.
bool IsRunKey(const OpenKey& k) {
    return k.root == Root::User && text::EqualNoCase(k.path, kRunKey);
}
bool IsBelowRunKey(const OpenKey& k) {
    return k.root == Root::User && StartsWithKey(k.path, kRunKey);
}
bool IsAboveRunKey(const OpenKey& k) {
    return k.root == Root::User && (k.path.empty() || StartsWithKey(kRunKey, k.path));
}

// Where a key of the Wine prefix may stand: a 32-bit program's view of the machine's
// Software key is Software\Wow6432Node first.
std::vector<std::u16string> WineCandidates(const OpenKey& k) {
    // For HKLM "Software\\X" with no WOW64 bit this gives "Software\\Wow6432Node\\X", then
    // "Software\\X". KEY_WOW64_64KEY leaves only "Software\\X", and KEY_WOW64_32KEY leaves only
    // the Wow6432Node path. For HKCU the path itself is the only candidate.
    std::vector<std::u16string> candidates;
    constexpr std::u16string_view software = u"Software";
    const bool underSoftware =
        text::EqualNoCase(k.path, software) || StartsWithKey(k.path, software);
    if (k.root == Root::Machine && underSoftware && !(k.access & KEY_WOW64_64KEY)) {
        candidates.push_back(u"Software\\Wow6432Node" + k.path.substr(software.size()));
    }
    if (!(k.root == Root::Machine && underSoftware && (k.access & KEY_WOW64_32KEY))) {
        candidates.push_back(k.path);
    }
    return candidates;
}

// The path under which a prefix's hive holds a key: the first candidate it has.
std::optional<std::u16string> PathInPrefix(const reg::HiveIndex& hive, const OpenKey& k) {
    for (auto& candidate : WineCandidates(k)) {
        if (hive.Exists(candidate)) {
            return std::move(candidate);
        }
    }
    return std::nullopt;
}

// The Run checks come first so that neither our hive nor a prefix decides anything about the
// autostart keys. An empty path is a root, which always exists.
bool KeyExists(const OpenKey& k) {
    if (IsRunKey(k) || IsAboveRunKey(k)) {
        return true;
    }
    if (IsBelowRunKey(k)) {
        return false;
    }
    if (k.path.empty() || OwnHive(k.root).Load()->Exists(k.path)) {
        return true;
    }
    for (const auto& hive : PrefixHives(k.root)) {
        if (PathInPrefix(*hive, k)) {
            return true;
        }
    }
    return false;
}

// A value wherever it lives: per key, our own hive's values first, then those of the first
// prefix whose key holds it. Each prefix is read only.
std::optional<Value> FindValue(const OpenKey& k, std::u16string_view name) {
    const auto own = OwnHive(k.root).Load();
    if (const reg::Key* key = own->Find(k.path)) {
        if (const Value* value = key->FindValue(name)) {
            return *value;
        }
    }
    if (k.path.empty()) {
        return std::nullopt;
    }
    for (const auto& hive : PrefixHives(k.root)) {
        const auto path = PathInPrefix(*hive, k);
        if (!path) {
            continue;
        }
        if (const auto key = hive->Find(*path)) {
            if (const Value* value = key->FindValue(name)) {
                return *value;
            }
        }
    }
    return std::nullopt;
}

// Joins a relative key name to an open key. Names are split at backslashes; a name that
// starts with one, or holds two in a row, is not a key name.
LONG Join(const OpenKey& base, LPCSTR subKey, OpenKey& out) {
    out = base;
    if (subKey == nullptr || *subKey == '\0') {
        return ERROR_SUCCESS;
    }
    std::u16string name = text::ToUtf16(subKey);
    while (!name.empty() && name.back() == u'\\') {
        name.pop_back();
    }
    if (name.empty() || name.front() == u'\\' || name.find(u"\\\\") != std::u16string::npos) {
        return ERROR_BAD_PATHNAME;
    }
    out.path = base.path.empty() ? name : base.path + u"\\" + name;
    return ERROR_SUCCESS;
}

// A null name means the key's default value, whose name is empty.
std::u16string ValueName(LPCSTR name) {
    return name == nullptr ? u"" : text::ToUtf16(name);
}

// The value's data as a caller of the 8-bit functions sees it.
std::vector<BYTE> ExternalData(const Value& v) {
    if (!reg::IsStringType(v.type)) {
        return v.data;
    }
    std::u16string units;
    units.reserve(v.data.size() / 2);
    for (std::size_t i = 0; i + 1 < v.data.size(); i += 2) {
        units += static_cast<char16_t>(v.data[i] | (v.data[i + 1] << 8));
    }
    const std::string utf8 = text::ToUtf8(units);
    return std::vector<BYTE>(utf8.begin(), utf8.end());
}

// The reverse of ExternalData. The UTF-8 bytes 'A', 0 (size 2) are stored as 41 00 00 00. Null or
// zero-size data gives an empty value that keeps its type.
Value InternalValue(std::u16string name, DWORD type, const BYTE* data, DWORD size) {
    Value v{std::move(name), type, {}};
    if (data == nullptr || size == 0) {
        return v;
    }
    if (!reg::IsStringType(type)) {
        v.data.assign(data, data + size);
        return v;
    }
    const std::u16string units =
        text::ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const char16_t u : units) {
        v.data.push_back(static_cast<BYTE>(u & 0xFF));
        v.data.push_back(static_cast<BYTE>(u >> 8));
    }
    return v;
}

// Joins the path, takes the access the caller asked for, and creates the key only in our own hive
// when it exists nowhere. A new handle is issued on success either way.
LONG OpenOrCreate(HKEY key, LPCSTR subKey, REGSAM desired, PHKEY result, bool create,
                  LPDWORD disposition) {
    if (result == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const auto base = Handles().Get(key);
    if (!base) {
        return ERROR_INVALID_HANDLE;
    }
    OpenKey k;
    if (const LONG rc = Join(*base, subKey, k); rc != ERROR_SUCCESS) {
        return rc;
    }
    k.access = desired;
    DWORD how = REG_OPENED_EXISTING_KEY;
    if (!KeyExists(k)) {
        if (!create) {
            return ERROR_FILE_NOT_FOUND;
        }
        // Nothing can be created below the Run key, since the autostart folder has no subkeys.
        if (IsBelowRunKey(k)) {
            return ERROR_ACCESS_DENIED;
        }
        // Existence is checked again on the hive that Update hands over. Touching "A\\B\\C" is
        // enough to make "A" and "A\\B" exist too, because a key exists when one of its subkeys is
        // listed.
        const LONG rc = OwnHive(k.root).Update([&](Hive& own) {
            if (own.Exists(k.path)) {
                return false;
            }
            own.Touch(k.path, reg::Now());
            return true;
        });
        if (rc != ERROR_SUCCESS) {
            return rc;
        }
        how = REG_CREATED_NEW_KEY;
    }
    *result = Handles().Add(std::move(k));
    if (disposition != nullptr) {
        *disposition = how;
    }
    return ERROR_SUCCESS;
}

}  // namespace

// options is ignored.
LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
    return OpenOrCreate(key, subKey, desired, result, false, nullptr);
}

// keyClass and security are ignored; only non-volatile options are accepted.
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD /*reserved*/, LPSTR /*keyClass*/, DWORD options,
                    REGSAM desired, const SECURITY_ATTRIBUTES* /*security*/, PHKEY result,
                    LPDWORD disposition) {
    if (options != REG_OPTION_NON_VOLATILE) {
        return ERROR_INVALID_PARAMETER;
    }
    // The check is made on the handle the new key is created under. An invalid handle falls
    // through, and OpenOrCreate reports it.
    if (const auto base = Handles().Get(key); base && !(base->access & KEY_CREATE_SUB_KEY)) {
        return ERROR_ACCESS_DENIED;
    }
    return OpenOrCreate(key, subKey, desired, result, true, disposition);
}

// With data null, only *type and *size are set. The type is written even when the buffer is too
// small: for "AB" plus its terminator (3 bytes) with *size 2, *size becomes 3, ERROR_MORE_DATA
// comes back, and data is untouched.
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data,
                     LPDWORD size) {
    const auto k = Handles().Get(key);
    if (!k) {
        return ERROR_INVALID_HANDLE;
    }
    if (!(k->access & KEY_QUERY_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (data != nullptr && size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    DWORD foundType = REG_NONE;
    std::vector<BYTE> bytes;
    // A Run value is the autostart entry's line as REG_SZ, with one terminating zero byte added.
    if (IsRunKey(*k)) {
        const auto line = autostart::Query(valueName == nullptr ? "" : valueName);
        if (!line) {
            return ERROR_FILE_NOT_FOUND;
        }
        foundType = REG_SZ;
        bytes.assign(line->begin(), line->end());
        bytes.push_back(0);
    } else {
        const auto value = FindValue(*k, ValueName(valueName));
        if (!value) {
            return ERROR_FILE_NOT_FOUND;
        }
        foundType = value->type;
        bytes = ExternalData(*value);
    }
    if (type != nullptr) {
        *type = foundType;
    }
    const auto needed = static_cast<DWORD>(bytes.size());
    if (data != nullptr) {
        if (*size < needed) {
            *size = needed;
            return ERROR_MORE_DATA;
        }
        if (needed > 0) {
            std::memcpy(data, bytes.data(), needed);
        }
    }
    if (size != nullptr) {
        *size = needed;
    }
    return ERROR_SUCCESS;
}

// Run-key values take any string type except REG_MULTI_SZ. Other keys are written only to our own
// hive and must exist somewhere, at least in a prefix.
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                   DWORD size) {
    const auto k = Handles().Get(key);
    if (!k) {
        return ERROR_INVALID_HANDLE;
    }
    if (!(k->access & KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (data == nullptr && size != 0) {
        return ERROR_INVALID_PARAMETER;
    }
    if (IsRunKey(*k)) {
        if (!reg::IsStringType(type) || type == REG_MULTI_SZ) {
            return ERROR_INVALID_PARAMETER;
        }
        // The line is cut at its first zero byte, so "cmd" sent with its terminator (size 4) is
        // set as "cmd".
        std::string line(reinterpret_cast<const char*>(data), size);
        line.resize(std::strlen(line.c_str()));
        return autostart::Set(valueName == nullptr ? "" : valueName, line);
    }
    if (k->path.empty()) {
        return ERROR_ACCESS_DENIED;  // the roots hold no values of their own
    }
    // The key the handle names is no longer in any hive.
    if (!KeyExists(*k)) {
        return ERROR_KEY_DELETED;
    }
    const Value value = InternalValue(ValueName(valueName), type, data, size);
    return OwnHive(k->root).Update([&](Hive& own) {
        own.SetValue(k->path, value, reg::Now());
        return true;
    });
}

// Deletes from our own hive first. When that finds nothing, a lookup through the prefixes tells a
// value held only by a prefix apart from one that is absent everywhere.
LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
    const auto k = Handles().Get(key);
    if (!k) {
        return ERROR_INVALID_HANDLE;
    }
    if (!(k->access & KEY_SET_VALUE)) {
        return ERROR_ACCESS_DENIED;
    }
    if (IsRunKey(*k)) {
        return autostart::Delete(valueName == nullptr ? "" : valueName);
    }
    if (k->path.empty()) {
        return ERROR_FILE_NOT_FOUND;
    }
    const std::u16string name = ValueName(valueName);
    bool found = false;
    const LONG rc = OwnHive(k->root).Update([&](Hive& own) {
        found = own.DeleteValue(k->path, name, reg::Now());
        return found;
    });
    if (rc != ERROR_SUCCESS) {
        return rc;
    }
    if (found) {
        return ERROR_SUCCESS;
    }
    // Only a prefix holds it, and the prefixes are never written.
    return FindValue(*k, name) ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
}

// The roots are never in the table, so closing one always succeeds.
LONG RegCloseKey(HKEY key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) {
        return ERROR_SUCCESS;
    }
    return Handles().Remove(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // namespace win
