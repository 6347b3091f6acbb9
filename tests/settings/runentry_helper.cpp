// Turns the start-at-login entry on ("on") or off ("off") from wherever this program was
// copied to, as the tray menu's command does; "replaced" first replaces the program's own file,
// as an upgrade does while the program runs, then turns the entry on.
#include <filesystem>
#include <string>

#include "settings/preferences.h"

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "replaced") {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        std::filesystem::copy_file(self, self.string() + ".new");
        std::filesystem::rename(self.string() + ".new", self);
    }
    const bool on = mode == "on" || mode == "replaced";
    SetRunEntry(on);
    return IsRunEntryPresent() == on ? 0 : 1;
}
