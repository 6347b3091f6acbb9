// Turns the start-at-login entry on ("on") or off (anything else) from wherever this program
// was copied to, as the tray menu's command does.
#include <cstring>

#include "settings/preferences.h"

int main(int argc, char** argv) {
    SetRunEntry(argc > 1 && std::strcmp(argv[1], "on") == 0);
    return IsRunEntryPresent() == (argc > 1 && std::strcmp(argv[1], "on") == 0) ? 0 : 1;
}
