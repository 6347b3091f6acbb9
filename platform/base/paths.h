// Where the platform keeps and finds things on this machine.
#pragma once

#include <string>
#include <vector>

namespace win::paths {

// $XDG_CONFIG_HOME, else $HOME/.config.
std::string ConfigHome();
// The folder of the program's own stores: ConfigHome()/fleetwing.
std::string StoreFolder();
// The Wine prefix that Wine itself uses by default: $WINEPREFIX, else $HOME/.wine.
std::string WinePrefix();
// The user's Wine prefixes, where Windows programs are installed, in the order in which they
// are searched: $WINEPREFIX when set; $HOME/.wine; then, each folder's entries in name order,
// the bottles of Bottles (DataHome()/bottles/bottles/*, then its Flatpak's
// $HOME/.var/app/com.usebottles.bottles/data/bottles/bottles/*), PlayOnLinux
// ($HOME/.PlayOnLinux/wineprefix/*) and winetricks (DataHome()/wineprefixes/*). Only folders
// that hold a "system.reg" or "user.reg" file count; a folder reached twice (through a link,
// or $WINEPREFIX naming $HOME/.wine) is listed once, at its first place.
std::vector<std::string> WinePrefixes();
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string DataHome();
// The user's home folder: $HOME, else the password database's entry.
std::string Home();
// The running executable's full path (/proc/self/exe), empty when it cannot be read. A
// program whose file was replaced or removed while it runs gives the path it was started from.
std::string ExecutablePath();
// The folder that holds the running executable.
std::string ExecutableFolder();

}  // namespace win::paths
