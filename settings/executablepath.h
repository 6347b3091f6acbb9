// The running executable's full path, whatever its length.
#pragma once

#include <string>

// The path the platform reports for the program's own module, never cut: the buffer grows
// until the whole path fits. Empty when the platform reports none.
std::string FullExecutablePath();
