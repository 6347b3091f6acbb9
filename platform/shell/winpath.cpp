/*
 * Maps Windows paths and Linux paths to existing Linux paths. Parse picks a start folder: "/" for
 * a Linux path, matched in exact case; a drive's folder inside a Wine prefix for a path like
 * "C:\x"; or the base or current folder for a relative path. It then splits the rest into
 * components, taking out "." and "..". Resolve walks the components with FindEntry, matching names
 * without regard to case unless exact case is needed, and requires every component but the last to
 * be a folder. ResolveInPrefixes repeats this over each of the user's prefixes for a drive path
 * and answers with the first Found, else the first failure.
 */
#include "platform/shell/winpath.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/base/paths.h"
#include "platform/base/unicode.h"

namespace win::winpath {

namespace {

// Deleter that lets unique_ptr close a DIR handle.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// lstat, unlike IsFolder, counts a dangling link as existing, so FindEntry still returns its name.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Follows links to the real path; empty when realpath fails.
std::string Canonical(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

std::string CurrentFolder() {
    std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string();
}

// ASCII only; other bytes pass through unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool IsAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string ParentOf(const std::string& folder) {
    // The search starts before the last character, so a trailing slash is ignored. Examples:
    // "/home/u" gives "/home", "/home" gives "/" (slash at 0), "/" gives "/".
    const std::size_t slash = folder.find_last_of('/', folder.size() > 1 ? folder.size() - 2 : 0);
    return slash == std::string::npos || slash == 0 ? std::string("/") : folder.substr(0, slash);
}

// Splits rest into components at any of the separators, dropping empty and "." ones and
// taking ".." off the components before it. A ".." with nothing before it climbs out of
// the start folder when the path may climb (a relative path), else is dropped as at a
// root.
void AddComponents(std::string_view rest, std::string_view separators, bool mayClimb,
                   ParsedPath& out) {
    // "<=" takes the part after the last separator. Example: "a\b\..\c" leaves components a and c.
    std::size_t pos = 0;
    while (pos <= rest.size()) {
        std::size_t end = rest.find_first_of(separators, pos);
        if (end == std::string_view::npos) {
            end = rest.size();
        }
        const std::string_view part = rest.substr(pos, end - pos);
        if (part == "..") {
            if (!out.components.empty()) {
                out.components.pop_back();
            } else if (mayClimb) {
                out.start = ParentOf(out.start);
            }
        } else if (!part.empty() && part != ".") {
            out.components.emplace_back(part);
        }
        pos = end + 1;
    }
    // Lets Resolve demand a folder for a path like "C:\dir\".
    out.trailingSeparator = !rest.empty() && separators.find(rest.back()) != std::string_view::npos;
}

ParsedPath Failed(Status status) {
    ParsedPath out;
    out.status = status;
    return out;
}

}  // namespace

// Accepts "C:", "C:\..." and "C:/..."; "C:foo" is rejected, and Parse turns that into
// FolderMissing.
bool IsDrivePath(std::string_view path) {
    return path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':' &&
           (path.size() == 2 || path[2] == '\\' || path[2] == '/');
}

bool HasWildcard(std::string_view name) {
    return name.find_first_of("*?") != std::string_view::npos;
}

// Tried in order: the prefix's dosdevices entry for the drive, then drive_c for C, then "/" for Z;
// empty for any other drive.
std::string DriveFolder(char letter, const std::string& prefix) {
    const char drive = Lower(letter);
    const std::string device = prefix + "/dosdevices/" + drive + ":";
    if (IsFolder(device)) {
        return Canonical(device);
    }
    if (drive == 'c' && IsFolder(prefix + "/drive_c")) {
        return Canonical(prefix + "/drive_c");
    }
    if (drive == 'z') {
        return "/";
    }
    return {};
}

std::string JoinPath(const std::string& folder, std::string_view name) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') {
        out += '/';
    }
    out += name;
    return out;
}

ParsedPath Parse(std::string_view path, const std::string& prefix, const std::string& base) {
    // The length is counted in UTF-16 code units, as Windows limits it.
    if (path.empty() || text::ToUtf16(path).size() > kMaxPathChars) {
        return Failed(Status::FileMissing);
    }
    ParsedPath out;
    if (path.front() == '/') {
        out.start = "/";
        out.exactCase = true;
        AddComponents(path.substr(1), "/", false, out);
        return out;
    }
    if (path.front() == '\\') {
        // "\\server\share", "\\?\C:\x" and "\x" (the current drive's root) are not ours.
        return Failed(Status::FolderMissing);
    }
    if (path.size() >= 2 && IsAsciiLetter(path[0]) && path[1] == ':') {
        if (!IsDrivePath(path)) {
            return Failed(Status::FolderMissing);
        }
        out.start = DriveFolder(path[0], prefix);
        if (out.start.empty()) {
            return Failed(Status::FolderMissing);
        }
        // Skips the two characters of "C:". A ".." at the drive's root is dropped rather than
        // leaving the drive.
        AddComponents(path.substr(2), "\\/", false, out);
        return out;
    }
    out.start = base.empty() ? CurrentFolder() : base;
    if (out.start.empty()) {
        return Failed(Status::FolderMissing);
    }
    // A relative path may climb: "..\x" from /home/u starts at /home with component x.
    AddComponents(path, "\\/", true, out);
    return out;
}

std::optional<std::string> FindEntry(const std::string& folder, std::string_view name,
                                     bool exactCase) {
    if (name.empty()) {
        return std::nullopt;
    }
    // An exact match is taken first, without reading the folder.
    if (Exists(JoinPath(folder, name))) {
        return std::string(name);
    }
    if (exactCase) {
        return std::nullopt;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return std::nullopt;
    }
    const std::string wanted = text::FoldCaseUtf8(name);
    std::optional<std::string> best;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view candidate = entry->d_name;
        if (candidate == "." || candidate == "..") {
            continue;
        }
        // Among names equal after case folding, the byte-wise smallest wins, so readdir's order
        // does not matter: "Readme" and "README" for "readme" give "README".
        if (text::FoldCaseUtf8(candidate) == wanted && (!best || candidate < *best)) {
            best = std::string(candidate);
        }
    }
    return best;
}

// Each of the first count components must be found and be a folder, or the result is
// FolderMissing.
Lookup ResolveFolders(const ParsedPath& parsed, std::size_t count) {
    Lookup out;
    std::string folder = parsed.start;
    for (std::size_t i = 0; i < count && i < parsed.components.size(); ++i) {
        const auto entry = FindEntry(folder, parsed.components[i], parsed.exactCase);
        if (!entry) {
            out.status = Status::FolderMissing;
            return out;
        }
        folder = JoinPath(folder, *entry);
        if (!IsFolder(folder)) {
            out.status = Status::FolderMissing;
            return out;
        }
    }
    out.status = Status::Found;
    out.path = std::move(folder);
    return out;
}

Lookup Resolve(std::string_view path, const std::string& prefix, const std::string& base) {
    const ParsedPath parsed = Parse(path, prefix, base);
    Lookup out;
    if (parsed.status != Status::Found) {
        out.status = parsed.status;
        return out;
    }
    // Wildcards make a Windows-style path invalid; a Linux path may hold '*' or '?' as plain
    // characters.
    if (!parsed.exactCase) {
        for (const auto& component : parsed.components) {
            if (HasWildcard(component)) {
                out.status = Status::InvalidName;
                return out;
            }
        }
    }
    // With no components the start folder itself is the answer, as for "C:\".
    if (parsed.components.empty()) {
        return ResolveFolders(parsed, 0);
    }
    const std::size_t folders = parsed.components.size() - 1;
    out = ResolveFolders(parsed, folders);
    if (out.status != Status::Found) {
        return out;
    }
    const auto entry = FindEntry(out.path, parsed.components.back(), parsed.exactCase);
    if (!entry) {
        return Lookup{Status::FileMissing, {}};
    }
    std::string full = JoinPath(out.path, *entry);
    if (parsed.trailingSeparator && !IsFolder(full)) {
        return Lookup{Status::FileMissing, {}};
    }
    return Lookup{Status::Found, std::move(full)};
}

// A path without a drive letter gets one empty prefix, so it is resolved once.
std::vector<std::string> PrefixesFor(std::string_view path) {
    if (IsDrivePath(path)) {
        return paths::WinePrefixes();
    }
    return {std::string()};
}

Lookup ResolveInPrefixes(std::string_view path, const std::string& base, std::string* foundIn) {
    std::optional<Lookup> first;
    for (const std::string& prefix : PrefixesFor(path)) {
        Lookup lookup = Resolve(path, prefix, base);
        if (lookup.status == Status::Found) {
            if (foundIn != nullptr) {
                *foundIn = prefix;
            }
            return lookup;
        }
        if (!first) {
            first = std::move(lookup);
        }
    }
    // With no prefixes the answer is FolderMissing; otherwise the first prefix's failure is
    // reported.
    return first ? *first : Lookup{Status::FolderMissing, {}};
}

Lookup Resolve(std::string_view path) {
    return ResolveInPrefixes(path);
}

}  // namespace win::winpath
