/*
 * Keeps an INI file as a list of classified lines so that edits leave every untouched byte as it
 * was. Parse splits the text into lines and records each line's ending and the BOM. MakeLine
 * classifies a line as blank, comment, section header or key. Lookups find the first section
 * header with the name, case-insensitively in ASCII, and search only up to the next header, so
 * lines before the first header are never reached by name. Serialise writes the lines back with
 * their own endings.
 */
#include "platform/profile/inidocument.h"

#include <algorithm>
#include <utility>

#include "platform/base/unicode.h"

namespace win::ini {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

}  // namespace

IniDocument IniDocument::Parse(std::string_view bytes) {
    IniDocument doc;
    if (bytes.substr(0, kBom.size()) == kBom) {
        // The BOM is kept apart from the lines so that Serialise writes it back.
        doc.m_bom = kBom;
        bytes.remove_prefix(kBom.size());
    }
    // A line ends at LF, CR LF or a lone CR, as the platform's own reader takes them.
    while (!bytes.empty()) {
        const auto end = bytes.find_first_of("\r\n");
        if (end == std::string_view::npos) {
            // Only the last line can have no ending. Text that ends in a line break adds no empty
            // line, because the loop stops when nothing is left.
            doc.m_lines.push_back(MakeLine(std::string(bytes), Ending::kNone));
            break;
        }
        Ending ending = Ending::kLf;
        std::size_t length = 1;
        if (bytes[end] == '\r') {
            const bool crlf = end + 1 < bytes.size() && bytes[end + 1] == '\n';
            // For example "a\r\r\nb" gives "a" with kCr, an empty line with kCrLf, and "b" with
            // kNone.
            ending = crlf ? Ending::kCrLf : Ending::kCr;
            length = crlf ? 2 : 1;
        }
        doc.m_lines.push_back(MakeLine(std::string(bytes.substr(0, end)), ending));
        bytes.remove_prefix(end + length);
    }
    return doc;
}

IniDocument::Line IniDocument::MakeLine(std::string text, Ending ending) {
    Line line;
    line.ending = ending;
    const std::string_view content = Trim(text);
    if (content.empty()) {
        line.kind = Kind::kBlank;
    } else if (content.front() == ';' || content.front() == '#') {
        line.kind = Kind::kComment;
    } else if (content.front() == '[') {
        const auto close = content.find(']');
        // A '[' line without ']' keeps the Line's default kind; anything after ']' is ignored.
        if (close != std::string_view::npos) {
            line.kind = Kind::kSection;
            line.name = Trim(content.substr(1, close - 1));
        }
    } else if (const auto equals = text.find('='); equals != std::string::npos) {
        line.kind = Kind::kKey;
        line.name = Trim(std::string_view(text).substr(0, equals));
        line.valueAt = equals + 1;
    }
    line.text = std::move(text);
    return line;
}

std::string IniDocument::Serialise() const {
    std::size_t size = m_bom.size();
    for (const Line& line : m_lines) {
        // Two bytes per line covers the longest ending, so the reserve is an upper bound.
        size += line.text.size() + 2;
    }
    std::string out;
    out.reserve(size);
    out += m_bom;
    for (const Line& line : m_lines) {
        out += line.text;
        if (line.ending == Ending::kLf) {
            out += '\n';
        } else if (line.ending == Ending::kCrLf) {
            out += "\r\n";
        } else if (line.ending == Ending::kCr) {
            out += '\r';
        }
    }
    return out;
}

std::string IniDocument::ReadForm(std::string_view stored) {
    std::string_view value = Trim(stored);
    // One pair of matching quotes around the trimmed value is removed, so '"x"' and x read the
    // same; a lone '"' is left as it is.
    if (value.size() >= 2 && value.front() == value.back() &&
        (value.front() == '"' || value.front() == '\'')) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::size_t IniDocument::FindSection(std::string_view section) const {
    const std::string_view wanted = Trim(section);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::kSection && text::EqualNoCaseAscii(m_lines[i].name, wanted)) {
            return i;
        }
    }
    // The line count serves as the not-found result for FindSection and FindKey.
    return m_lines.size();
}

std::size_t IniDocument::SectionEnd(std::size_t header) const {
    std::size_t end = header + 1;
    while (end < m_lines.size() && m_lines[end].kind != Kind::kSection) {
        ++end;
    }
    return end;
}

std::size_t IniDocument::FindKey(std::size_t header, std::string_view key) const {
    const std::string_view wanted = Trim(key);
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::kKey && text::EqualNoCaseAscii(m_lines[i].name, wanted)) {
            return i;
        }
    }
    return m_lines.size();
}

std::optional<std::string> IniDocument::Value(std::string_view section,
                                              std::string_view key) const {
    const std::size_t header = FindSection(section);
    if (header == m_lines.size()) {
        return std::nullopt;
    }
    const std::size_t at = FindKey(header, key);
    if (at == m_lines.size()) {
        return std::nullopt;
    }
    const Line& line = m_lines[at];
    return ReadForm(std::string_view(line.text).substr(line.valueAt));
}

bool IniDocument::HasSection(std::string_view section) const {
    return FindSection(section) != m_lines.size();
}

bool IniDocument::IsStorable(std::string_view section, std::string_view key,
                             std::string_view value) {
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) {
        return false;
    }
    const std::string_view name = Trim(key);
    // A ']' would end the header early, a '=' in the key would move the split, and a leading '[',
    // ';' or '#' would make the line read back as a header or a comment.
    if (section.find(']') != std::string_view::npos || name.find('=') != std::string_view::npos) {
        return false;
    }
    return name.empty() || (name.front() != '[' && name.front() != ';' && name.front() != '#');
}

IniDocument::Ending IniDocument::NewLineEnding() const {
    for (const Line& line : m_lines) {
        if (line.ending != Ending::kNone) {
            return line.ending;
        }
    }
    // LF is used for an empty document and for one whose only line has no ending.
    return Ending::kLf;
}

void IniDocument::EndLastLine() {
    if (!m_lines.empty() && m_lines.back().ending == Ending::kNone) {
        // Without an ending here, an appended line would run onto the last line when serialised.
        m_lines.back().ending = NewLineEnding();
    }
}

void IniDocument::Insert(std::size_t at, std::string text) {
    const Ending ending = NewLineEnding();
    if (at == m_lines.size()) {
        EndLastLine();
    }
    // The new line always gets an ending, so a document that did not end with a line break does
    // afterwards.
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   MakeLine(std::move(text), ending));
}

EditResult IniDocument::SetValue(std::string_view section, std::string_view key,
                                 std::string_view value) {
    if (!IsStorable(section, key, value)) {
        return EditResult::kRejected;
    }
    const std::string keyName(Trim(key));
    const std::size_t header = FindSection(section);
    if (header == m_lines.size()) {
        // A blank line separates a new section from the previous content, unless the document is
        // empty or already ends blank.
        if (!m_lines.empty() && m_lines.back().kind != Kind::kBlank) {
            Insert(m_lines.size(), std::string());
        }
        Insert(m_lines.size(), "[" + std::string(Trim(section)) + "]");
        Insert(m_lines.size(), keyName + "=" + std::string(value));
        return EditResult::kChanged;
    }
    const std::size_t at = FindKey(header, key);
    if (at != m_lines.size()) {
        Line& line = m_lines[at];
        // Values are compared in their read form, so writing x over '"x"' reports kUnchanged and
        // leaves the line as it was.
        if (ReadForm(std::string_view(line.text).substr(line.valueAt)) == ReadForm(value)) {
            return EditResult::kUnchanged;
        }
        // The key keeps the name as the file spells it, trimmed; spacing around '=' and any
        // quoting are replaced.
        line = MakeLine(line.name + "=" + std::string(value), line.ending);
        return EditResult::kChanged;
    }
    std::size_t after = header;
    const std::size_t end = SectionEnd(header);
    for (std::size_t i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::kKey) {
            after = i;
        }
    }
    // The new key goes after the section's last key (right after the header when there is none),
    // so comments and blank lines that trail the keys stay after them.
    Insert(after + 1, keyName + "=" + std::string(value));
    return EditResult::kChanged;
}

EditResult IniDocument::RemoveKey(std::string_view section, std::string_view key) {
    const std::size_t header = FindSection(section);
    if (header == m_lines.size()) {
        return EditResult::kUnchanged;
    }
    const std::string_view wanted = Trim(key);
    const auto first = m_lines.begin() + static_cast<std::ptrdiff_t>(header + 1);
    const auto last = m_lines.begin() + static_cast<std::ptrdiff_t>(SectionEnd(header));
    // Every matching key is removed, duplicates included, but only in the first section with that
    // name.
    const auto kept = std::remove_if(first, last, [wanted](const Line& line) {
        return line.kind == Kind::kKey && text::EqualNoCaseAscii(line.name, wanted);
    });
    if (kept == last) {
        return EditResult::kUnchanged;
    }
    m_lines.erase(kept, last);
    return EditResult::kChanged;
}

EditResult IniDocument::RemoveSection(std::string_view section) {
    const std::string_view wanted = Trim(section);
    std::vector<Line> kept;
    bool inRemoved = false;
    for (Line& line : m_lines) {
        // Every section with the name is removed, duplicates included, each up to the next header;
        // lines before the first header are always kept.
        if (line.kind == Kind::kSection) {
            inRemoved = text::EqualNoCaseAscii(line.name, wanted);
        }
        if (!inRemoved) {
            kept.push_back(std::move(line));
        }
    }
    const bool changed = kept.size() != m_lines.size();
    m_lines = std::move(kept);
    return changed ? EditResult::kChanged : EditResult::kUnchanged;
}

}  // namespace win::ini
