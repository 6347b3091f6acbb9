/*
 * Converts between UTF-16 code units and UTF-8 bytes, and compares 16-bit texts without regard to
 * case. ToUtf8 and ToUtf16 are built to round-trip: lone surrogates are written as three-byte
 * sequences that DecodeOne accepts back, and bytes that start no valid sequence become units of
 * the same number. The FoldCase overloads fold unit by unit. FoldCaseUtf8 converts to UTF-16,
 * folds and converts back, while CompareNoCase and EqualNoCase fold each pair of units as they go.
 */
#include "platform/base/unicode.h"

namespace win::text {

std::string ToUtf8(std::u16string_view units) {
    std::string out;
    // Reserves one byte per unit, which is a lower bound; the string grows where a character needs
    // more.
    out.reserve(units.size());
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t c = units[i];
        // A high surrogate joins the next unit only when that one is a low surrogate; otherwise
        // each stays a lone unit below 0x10000 and takes the three-byte branch.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, which is written below as F0 9F 98 80.
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

namespace {

bool IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// Length and value of the well-formed sequence at s[i], or 0 when there is none. Surrogates
// encoded on their own (as ToUtf8 writes a lone one) are accepted.
std::size_t DecodeOne(std::string_view s, std::size_t i, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    const std::size_t left = s.size() - i;
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    // Leads 0xC0 and 0xC1 are left out because they could only give overlong forms of values below
    // 0x80.
    if (b0 >= 0xC2 && b0 <= 0xDF && left >= 2 && IsContinuation(at(1))) {
        c = ((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu);
        return 2;
    }
    if (b0 >= 0xE0 && b0 <= 0xEF && left >= 3 && IsContinuation(at(1)) && IsContinuation(at(2))) {
        c = ((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) | (at(2) & 0x3Fu);
        // Values below 0x800 are overlong three-byte forms and are refused.
        return c >= 0x800 ? 3 : 0;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4 && left >= 4 && IsContinuation(at(1)) && IsContinuation(at(2)) &&
        IsContinuation(at(3))) {
        c = ((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) | ((at(2) & 0x3Fu) << 6) |
            (at(3) & 0x3Fu);
        // Lead 0xF4 can still reach past 0x10FFFF, hence the range check.
        return (c >= 0x10000 && c <= 0x10FFFF) ? 4 : 0;
    }
    return 0;
}

}  // namespace

std::u16string ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b0 = static_cast<unsigned char>(bytes[i]);
        char32_t c = b0;
        // ASCII bytes skip decoding. When decoding fails, the one byte stands for itself: a lone
        // 0xE9 becomes unit 0x00E9.
        std::size_t n = b0 < 0x80 ? 1 : DecodeOne(bytes, i, c);
        if (n == 0) {
            c = b0;
            n = 1;
        }
        // Splits the value into a surrogate pair: 0x1F600 - 0x10000 = 0xF600 gives 0xD83D and
        // 0xDE00.
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

char16_t FoldCase(char16_t u) {
    if (u >= u'A' && u <= u'Z') {
        return static_cast<char16_t>(u + 0x20);
    }
    if (u < 0x80) {
        return u;
    }
    // Adds 0x20 across 0xC0–0xDE, 0x391–0x3A9 and 0x410–0x42F, except for two code points inside
    // those ranges; for example, 0x00C4 folds to 0x00E4.
    if ((u >= 0xC0 && u <= 0xDE && u != 0xD7) || (u >= 0x391 && u <= 0x3A9 && u != 0x3A2) ||
        (u >= 0x410 && u <= 0x42F)) {
        return static_cast<char16_t>(u + 0x20);
    }
    // This capital's lower-case form lies outside its block, at 0xFF.
    if (u == 0x178) {
        return 0xFF;
    }
    // The first sixteen Cyrillic capitals fold 0x50 up, for example 0x401 to 0x451.
    if (u >= 0x400 && u <= 0x40F) {
        return static_cast<char16_t>(u + 0x50);
    }
    return u;
}

std::u16string FoldCase(std::u16string_view units) {
    std::u16string out(units);
    for (auto& u : out) {
        u = FoldCase(u);
    }
    return out;
}

std::string FoldCaseUtf8(std::string_view bytes) {
    // A byte that was not valid UTF-8 comes back as the two-byte encoding of its own number,
    // folded as well when that number lies in the folded Latin-1 range.
    return ToUtf8(FoldCase(ToUtf16(bytes)));
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
    // Compares folded units over the common length. When one text is a prefix of the other, the
    // shorter sorts first, so "ab" comes before "ABC".
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t x = FoldCase(a[i]);
        const char16_t y = FoldCase(b[i]);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    if (a.size() == b.size()) {
        return 0;
    }
    return a.size() < b.size() ? -1 : 1;
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
    // The size test settles most unequal pairs before any folding.
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EqualNoCaseAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    // Only A to Z are folded; any other byte, including the bytes of multibyte UTF-8, must match
    // exactly.
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i];
        char y = b[i];
        if (x >= 'A' && x <= 'Z') {
            x = static_cast<char>(x + 0x20);
        }
        if (y >= 'A' && y <= 'Z') {
            y = static_cast<char>(y + 0x20);
        }
        if (x != y) {
            return false;
        }
    }
    return true;
}

}  // namespace win::text
