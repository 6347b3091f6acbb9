/*
 * Finds the platform's folders on this machine from environment variables, the password database
 * and /proc. Home falls back from $HOME to the password entry and finally to "/", and the
 * XDG-based folders build on it, accepting only absolute variable values. WinePrefixes gathers
 * candidate folders in search order, trims trailing slashes, and drops any that is not a
 * directory, holds no registry file, or was already listed under another name. Folders are told
 * apart by device and inode. ExecutablePath reads the /proc/self/exe link, growing its buffer
 * until the target fits.
 */
#include "platform/base/paths.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <set>
#include <string_view>
#include <vector>

namespace win::paths {

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The folder's identity, so that one reached by two names is listed once.
bool Identity(const std::string& path, std::pair<dev_t, ino_t>& id) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        return false;
    }
    id = {st.st_dev, st.st_ino};
    return true;
}

// The entries of folder, in byte order of their names.
std::vector<std::string> EntriesByName(const std::string& folder) {
    std::vector<std::string> names;
    // closedir is the deleter, so the stream is closed on every return path.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), &::closedir);
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    // readdir order depends on the file system. Sorting gives a fixed search order, byte-wise, so
    // "B" comes before "a".
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string Home() {
    std::string home = Env("HOME");
    if (!home.empty()) {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd pw{};
    passwd* result = nullptr;
    // getpwuid_r fails, for example with ERANGE when the 16384 bytes cannot hold the entry, or
    // leaves result null when the user has no entry; both fall back to "/".
    if (::getpwuid_r(::getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result &&
        result->pw_dir != nullptr) {
        return result->pw_dir;
    }
    return "/";
}

std::string ConfigHome() {
    std::string dir = Env("XDG_CONFIG_HOME");
    // The base-directory rules ignore a relative value.
    if (!dir.empty() && dir.front() == '/') {
        return dir;
    }
    return Home() + "/.config";
}

std::string StoreFolder() {
    return ConfigHome() + "/fleetwing";
}

std::string WinePrefix() {
    std::string prefix = Env("WINEPREFIX");
    if (!prefix.empty()) {
        return prefix;
    }
    return Home() + "/.wine";
}

std::string DataHome() {
    std::string dir = Env("XDG_DATA_HOME");
    if (!dir.empty() && dir.front() == '/') {
        return dir;
    }
    return Home() + "/.local/share";
}

std::vector<std::string> WinePrefixes() {
    const std::string home = Home();
    std::vector<std::string> candidates;
    // Listed first, so it takes the single place of a folder also reached as $HOME/.wine.
    if (std::string prefix = Env("WINEPREFIX"); !prefix.empty()) {
        candidates.push_back(std::move(prefix));
    }
    candidates.push_back(home + "/.wine");
    for (const std::string& folder :
         {DataHome() + "/bottles/bottles",
          home + "/.var/app/com.usebottles.bottles/data/bottles/bottles",
          home + "/.PlayOnLinux/wineprefix", DataHome() + "/wineprefixes"}) {
        // A missing or unreadable folder gives no entries and adds nothing.
        for (const std::string& name : EntriesByName(folder)) {
            candidates.push_back(folder + "/" + name);
        }
    }
    std::vector<std::string> prefixes;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::string& candidate : candidates) {
        // "/p/" becomes "/p"; the size check keeps "/" itself.
        while (candidate.size() > 1 && candidate.back() == '/') {
            candidate.pop_back();
        }
        std::pair<dev_t, ino_t> id;
        // Only accepted folders are marked seen; a rejected one reached again under another name
        // is tested again with the same result.
        if (!Identity(candidate, id) || seen.contains(id)) {
            continue;
        }
        if (IsRegularFile(candidate + "/system.reg") || IsRegularFile(candidate + "/user.reg")) {
            seen.insert(id);
            prefixes.push_back(std::move(candidate));
        }
    }
    return prefixes;
}

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink neither terminates nor reports truncation, so n equal to the buffer size may be
        // a cut path; the buffer then doubles, 4096 to 8192, and the link is read again.
        if (static_cast<std::size_t>(n) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(n));
            // A program whose file was replaced or removed while it runs (an upgrade, a
            // rebuild) is still the program started from that path.
            constexpr std::string_view kDeleted = " (deleted)";
            // The suffix is dropped only when no file exists under the full name, so a file really
            // named that way keeps it.
            if (path.ends_with(kDeleted) && ::access(path.c_str(), F_OK) != 0) {
                path.resize(path.size() - kDeleted.size());
            }
            return path;
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableFolder() {
    const std::string exe = ExecutablePath();
    const auto slash = exe.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // As in ParentOf, an executable directly under the root gives "/".
    return slash == 0 ? "/" : exe.substr(0, slash);
}

}  // namespace win::paths
