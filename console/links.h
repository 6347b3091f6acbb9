// The web addresses that the tray menu's items and the console's banner open.
#pragma once

#include <string>

#include "platform/base/wintypes.h"

// The address a command opens; empty for a command that opens none.
std::string ConfiguredLink(win::UINT command);

// Opens the address through the desktop, as a web page opens; the result is not examined.
void OpenConfiguredLink(const std::string& address);
