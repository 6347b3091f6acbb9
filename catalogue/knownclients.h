// The catalogue of the eighteen file-sharing clients the program knows: where each one's
// installer leaves its folder or program path in the registry, and how that value becomes the
// path of the client's executable.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

// What is done to a value's text before it goes into the path format.
enum class ValueTreatment {
    UseWhole,            // nothing
    CutAtLastBackslash,  // the last backslash and everything after it are removed
    CutAndDropFirst,     // as CutAtLastBackslash, then the first character goes (a quote)
    StripFirstAndLast,   // the first and the last character go, whatever they are
};

// One registry lookup of a client.
struct CClientLookup {
    win::HKEY hive;
    const char* subkey;
    const char* value;  // "" is the key's default value
    ValueTreatment treatment;
    const char* pathFormat;  // one "%s", which receives the treated text
};

// One row of the catalogue: the client's name, its run-list label (a blank, then the name;
// the key of the stored choice) and its lookups, tried in order.
struct CKnownClient {
    static constexpr std::size_t kMaxLookups = 3;

    const char* name;
    const char* label;
    std::array<CClientLookup, kMaxLookups> lookups;
    std::size_t lookupCount;
};

inline constexpr std::size_t kKnownClientCount = 18;

// The catalogue, in catalogue order.
const std::array<CKnownClient, kKnownClientCount>& KnownClients();

// The text after the treatment (a character is a whole UTF-8 character), or nothing when the
// treatment cannot apply: a value without a backslash names no folder, so the cut treatments
// give nothing for it and the lookup fails like a missing value. StripFirstAndLast makes a
// text of fewer than two characters empty.
std::optional<std::string> ApplyTreatment(ValueTreatment treatment, std::string_view text);

// format with its one "%s" replaced by text. Nothing else in the format is special.
std::string FormatPath(std::string_view format, std::string_view text);
