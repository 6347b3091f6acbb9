/*
 * Looks up the address a tray or banner command opens in a fixed table and hands it to the desktop
 * shell. Entries with a null address resolve to the program's guide, whose file is searched for
 * again on every lookup. Unknown commands give an empty string, so a caller can tell them apart
 * before opening anything.
 */
#include "console/links.h"

#include <array>
#include <filesystem>

#include "platform/base/paths.h"
#include "platform/shell/shell.h"

namespace {

struct Link {
    win::UINT command;
    const char* address;  // null: the program's own documentation
};

// The first entry with a matching command wins. Two entries carry no address and both open the
// guide; 1035 is the console's banner command.
constexpr std::array<Link, 7> kLinks{{
    {32792, "https://www.cisa.gov/news-events/news/risks-file-sharing-technology"},
    {32794, "https://en.wikipedia.org/wiki/File_sharing"},
    {32795, "https://www.emusic.com/"},
    {32796, "https://en.wikipedia.org/wiki/Anonymous_P2P"},
    {32797, "https://archive.org/"},
    {32793, nullptr},
    {1035, nullptr},
}};

// The program's guide: installed beside the program's shared files, else the one of the
// source tree the program was built from.
std::string Documentation() {
    namespace fs = std::filesystem;
    const fs::path executable = win::paths::ExecutableFolder();
    // The error_code overloads keep a missing or unreadable folder from throwing; a failed check
    // just moves on to the next candidate.
    std::error_code error;
    for (const fs::path& candidate :
         {executable / "../share/doc/fleetwing/help.html",
          executable / "../../share/doc/fleetwing/help.html", fs::path(FW_DOC_DIR) / "help.html"}) {
        if (fs::is_regular_file(candidate, error)) {
            // weakly_canonical folds the '..' steps, so the address names the file directly.
            return "file://" + fs::weakly_canonical(candidate, error).string();
        }
    }
    // When no candidate exists, the source-tree path is returned anyway, unchecked.
    return "file://" + (fs::path(FW_DOC_DIR) / "help.html").string();
}

}  // namespace

std::string ConfiguredLink(win::UINT command) {
    for (const Link& link : kLinks) {
        if (link.command == command) {
            return link.address != nullptr ? link.address : Documentation();
        }
    }
    return {};
}

void OpenConfiguredLink(const std::string& address) {
    win::ShellExecute(nullptr, "open", address.c_str(), nullptr, nullptr, win::SW_SHOWNORMAL);
}
