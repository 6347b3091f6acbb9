// The console's preferences under the product key HKEY_CURRENT_USER\SOFTWARE\Fleetwing, and
// the start-at-login entry: the value "Fleetwing" of the user's Run key (an XDG autostart
// entry on Linux). Every failure is silent: reads give the defaults, writes are dropped.
#pragma once

#include <cstdint>
#include <string>

// The four numbers the console loads, with their defaults.
struct StoredPreferences {
    std::int32_t checkPeriodNum = 12;   // "CheckPeriodNum"
    std::int32_t accelerateN = 7;       // "AccelerateN"
    std::int32_t checkPeriodCombo = 0;  // "CheckPeriodCombo"
    std::int32_t network = 0;           // "Network": the chosen line of the adapter list
};

// Reads the four values. Each is read as 4 bytes whatever its stored type (a string "1"
// reads as 49, its first character); a value that is absent or longer than 4 bytes keeps its
// default.
StoredPreferences ReadPreferences();

// Writes "CheckPeriodNum", "CheckPeriodCombo" and "AccelerateN" as DWORDs, creating the
// product key when needed; the two texts are turned into numbers by the C runtime's atoi rules.
void WritePreferences(const std::string& checkPeriodText, std::int32_t checkPeriodUnit,
                      const std::string& accelerateText);

// The number at the start of text by atoi's rules: blanks skipped, an optional sign, decimal
// digits up to the first other character (none: 0); beyond the 32-bit range the nearest end
// of it.
std::int32_t AtoiPrefix(const std::string& text);

// Whether the Run entry exists, whatever it holds.
bool IsRunEntryPresent();
// Creates the Run entry (the quoted path of the running executable and -tray), or deletes it.
void SetRunEntry(bool on);
// The Run entry's data for an executable: "\"<path>\" -tray" (a path holding a quote, or
// ending in a backslash, is escaped by the command line's rules instead).
std::string RunEntryCommand(const std::string& executable);
