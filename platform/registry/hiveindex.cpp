#include "platform/registry/hiveindex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/base/unicode.h"

namespace win::reg {

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// Orders folded names component by component: the separator sorts before every other
// byte, so a key's subkeys follow it directly.
unsigned Weight(char c) {
    return c == '\\' ? 0u : static_cast<unsigned>(static_cast<unsigned char>(c)) + 1u;
}

bool NameLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned x = Weight(a[i]);
        const unsigned y = Weight(b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

std::string FoldedName(std::u16string_view path) {
    return text::ToUtf8(text::FoldCase(path));
}

// The folded path of a key line, or nothing when the line is not a well-formed key line.
// Wine writes plain ASCII names with doubled backslashes; those are folded here directly,
// anything else goes through the full reader.
std::optional<std::string> KeyLineName(std::string_view line) {
    std::string name;
    name.reserve(line.size());
    std::size_t i = 1;
    bool plain = true;
    for (; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ']') {
            break;
        }
        if (c == '\\') {
            if (i + 1 < line.size() && line[i + 1] == '\\') {
                name += '\\';
                ++i;
                continue;
            }
            plain = false;
            break;
        }
        if (c < 0x20 || c > 0x7E) {
            plain = false;
            break;
        }
        name += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
    }
    if (plain && i < line.size() && !name.empty()) {
        std::string_view rest = line.substr(i + 1);
        if (!rest.empty() && rest.front() == ' ') {
            rest.remove_prefix(1);
        }
        if (!std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            return std::nullopt;
        }
        return name;
    }
    const auto path = ReadKeyLine(line);
    if (!path) {
        return std::nullopt;
    }
    return FoldedName(*path);
}

}  // namespace

HiveIndex::HiveIndex(std::string text) : m_text(std::move(text)) {
    const std::size_t size = m_text.size();
    const char* data = m_text.data();
    auto lineEnd = [&](std::size_t from) {
        const void* nl = std::memchr(data + from, '\n', size - from);
        return nl == nullptr ? size : static_cast<std::size_t>(static_cast<const char*>(nl) - data);
    };
    std::size_t end = lineEnd(0);
    std::string_view first(data, end);
    if (first.ends_with('\r')) {
        first.remove_suffix(1);
    }
    if (first != kSignature) {
        m_text.clear();
        return;
    }
    bool open = false;  // an entry is open and takes the lines that follow
    bool continued = false;
    for (std::size_t pos = end + 1; pos < size; pos = end + 1) {
        end = lineEnd(pos);
        std::string_view line(data + pos, end - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (continued) {
            continued = line.ends_with('\\');
            continue;
        }
        if (line.starts_with('[')) {
            if (open) {
                m_entries.back().end = pos;
            }
            auto name = KeyLineName(line);
            open = name.has_value();
            if (open) {
                m_entries.push_back(Entry{std::move(*name), pos, size});
            }
            continue;
        }
        continued = (line.starts_with('@') || line.starts_with('"')) && line.ends_with('\\');
    }
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
}

std::pair<std::vector<HiveIndex::Entry>::const_iterator,
          std::vector<HiveIndex::Entry>::const_iterator>
HiveIndex::Listings(const std::string& name) const {
    const auto less = [](const Entry& e, const std::string& n) { return NameLess(e.name, n); };
    const auto first = std::lower_bound(m_entries.begin(), m_entries.end(), name, less);
    auto last = first;
    while (last != m_entries.end() && last->name == name) {
        ++last;
    }
    return {first, last};
}

bool HiveIndex::Exists(std::u16string_view path) const {
    const std::string name = FoldedName(path);
    const auto [first, last] = Listings(name);
    if (first != last) {
        return true;
    }
    if (first == m_entries.end()) {
        return false;
    }
    const std::string& found = first->name;
    return found.size() > name.size() && found.starts_with(name) && found[name.size()] == '\\';
}

std::optional<Key> HiveIndex::Find(std::u16string_view path) const {
    const auto [first, last] = Listings(FoldedName(path));
    if (first == last) {
        return std::nullopt;
    }
    std::string listing(kSignature);
    listing += '\n';
    for (auto it = first; it != last; ++it) {
        listing.append(m_text, it->begin, it->end - it->begin);
        if (listing.back() != '\n') {
            listing += '\n';
        }
    }
    const Hive hive = Hive::Parse(listing);
    const Key* key = hive.Find(path);
    if (key == nullptr) {
        return std::nullopt;
    }
    return *key;
}

std::shared_ptr<const HiveIndex> ReadOnlyHiveFile::Load() const {
    static const auto empty = std::make_shared<const HiveIndex>(std::string());
    // Non-blocking, so that a FIFO in place of the file cannot stop the program.
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return empty;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return empty;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    auto& c = m_cache;
    if (c.valid && c.device == st.st_dev && c.inode == st.st_ino &&
        c.size == static_cast<unsigned long long>(st.st_size) &&
        c.mtimeSeconds == st.st_mtim.tv_sec && c.mtimeNanos == st.st_mtim.tv_nsec) {
        ::close(fd);
        return c.index;
    }
    std::string content;
    content.resize(std::min(static_cast<std::size_t>(st.st_size), kMaxBytes));
    std::size_t got = 0;
    while (got < content.size()) {
        const ssize_t n = ::read(fd, content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // shorter than it was, or unreadable from here on: keep what was read
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    content.resize(got);
    auto index = std::make_shared<const HiveIndex>(std::move(content));
    c.valid = true;
    c.device = st.st_dev;
    c.inode = st.st_ino;
    c.size = static_cast<unsigned long long>(st.st_size);
    c.mtimeSeconds = st.st_mtim.tv_sec;
    c.mtimeNanos = st.st_mtim.tv_nsec;
    c.index = index;
    return index;
}

}  // namespace win::reg
