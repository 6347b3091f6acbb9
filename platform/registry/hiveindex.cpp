#include "platform/registry/hiveindex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "platform/base/unicode.h"

namespace win::reg {

namespace {

constexpr std::string_view kSignature = "WINE REGISTRY Version 2";

// FNV-1a over the folded UTF-8 bytes of a path.
constexpr std::uint64_t kHashStart = 14695981039346656037ULL;
constexpr std::uint64_t kHashPrime = 1099511628211ULL;

inline std::uint64_t HashByte(std::uint64_t hash, char c) {
    return (hash ^ static_cast<unsigned char>(c)) * kHashPrime;
}

// The hash of a folded path; separatorHashes gets the hash of each leading part that ends
// before a separator (the key's ancestors), when given.
std::uint64_t HashFolded(std::string_view folded, std::vector<std::uint64_t>* separatorHashes) {
    std::uint64_t hash = kHashStart;
    for (const char c : folded) {
        if (c == '\\' && separatorHashes != nullptr) {
            separatorHashes->push_back(hash);
        }
        hash = HashByte(hash, c);
    }
    return hash;
}

std::string FoldedName(std::u16string_view path) {
    return text::ToUtf8(text::FoldCase(path));
}

std::size_t TrailingBackslashes(std::string_view line) {
    const std::size_t last = line.find_last_not_of('\\');
    return last == std::string_view::npos ? line.size() : line.size() - last - 1;
}

bool IsStamp(std::string_view rest) {
    if (!rest.empty() && rest.front() == ' ') {
        rest.remove_prefix(1);
    }
    return std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The folded path of a key line, or nothing when the line is not a well-formed key line.
std::optional<std::string> KeyLineName(std::string_view line) {
    const auto path = ReadKeyLine(line);
    if (!path) {
        return std::nullopt;
    }
    return FoldedName(*path);
}

// The hash of a key line's folded path, with its ancestors' hashes; false when the line is
// not a well-formed key line. Wine writes plain ASCII names with doubled backslashes; those
// are folded and hashed here directly, anything else goes through the full reader.
bool HashKeyLine(std::string_view line, std::uint64_t& hash,
                 std::vector<std::uint64_t>& ancestors) {
    ancestors.clear();
    hash = kHashStart;
    bool empty = true;
    for (std::size_t i = 1; i < line.size(); ++i) {
        char c = line[i];
        if (c == ']') {
            return !empty && IsStamp(line.substr(i + 1));
        }
        if (c == '\\') {
            if (i + 1 >= line.size() || line[i + 1] != '\\') {
                break;
            }
            ++i;
            ancestors.push_back(hash);
        } else if (c < 0x20 || c > 0x7E) {
            break;
        } else if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
        hash = HashByte(hash, c);
        empty = false;
    }
    const auto name = KeyLineName(line);
    if (!name) {
        return false;
    }
    ancestors.clear();
    hash = HashFolded(*name, &ancestors);
    return true;
}

// One unit of a key line's path for ordering: the separator weighs least, a letter as its
// lower-case form; -1 ends the path. Fails (returns false) on anything but plain ASCII and
// doubled backslashes.
[[gnu::always_inline]] inline bool NextUnit(std::string_view line, std::size_t& i, int& unit) {
    if (i >= line.size()) {
        return false;
    }
    const char c = line[i];
    if (c == ']') {
        unit = -1;
        return true;
    }
    if (c == '\\') {
        if (i + 1 >= line.size() || line[i + 1] != '\\') {
            return false;
        }
        i += 2;
        unit = 0;
        return true;
    }
    if (c < 0x20 || c > 0x7E) {
        return false;
    }
    ++i;
    unit = ((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c) + 1;
    return true;
}

int Sign(int v) {
    return (v > 0) - (v < 0);
}

// Orders folded names with the separator first.
int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int x = a[i] == '\\' ? 0 : static_cast<unsigned char>(a[i]) + 1;
        const int y = b[i] == '\\' ? 0 : static_cast<unsigned char>(b[i]) + 1;
        if (x != y) {
            return Sign(x - y);
        }
    }
    return Sign(static_cast<int>(a.size() > n) - static_cast<int>(b.size() > n));
}

// Orders two key lines by their paths; nothing when either cannot be read.
std::optional<int> CompareKeyLines(std::string_view a, std::string_view b) {
    std::size_t i = 1;
    std::size_t j = 1;
    int x = 0;
    int y = 0;
    for (;;) {
        if (!NextUnit(a, i, x) || !NextUnit(b, j, y)) {
            break;
        }
        if (x != y) {
            return Sign(x - y);
        }
        if (x == -1) {
            return 0;
        }
    }
    const auto na = KeyLineName(a);
    const auto nb = KeyLineName(b);
    if (!na || !nb) {
        return std::nullopt;
    }
    return CompareFolded(*na, *nb);
}

// Orders a key line against a folded name; nothing when the line cannot be read.
std::optional<int> CompareKeyLine(std::string_view line, std::string_view name) {
    std::size_t i = 1;
    std::size_t k = 0;
    int x = 0;
    while (NextUnit(line, i, x)) {
        const int y =
            k < name.size() ? (name[k] == '\\' ? 0 : static_cast<unsigned char>(name[k]) + 1) : -1;
        if (x != y) {
            return Sign(x - y);
        }
        if (x == -1) {
            return 0;
        }
        ++k;
    }
    const auto folded = KeyLineName(line);
    if (!folded) {
        return std::nullopt;
    }
    return CompareFolded(*folded, name);
}

}  // namespace

HiveIndex::HiveIndex(std::string_view text) : m_text(new char[text.size()]), m_size(text.size()) {
    std::copy(text.begin(), text.end(), m_text.get());
    Build();
}

HiveIndex::HiveIndex(std::unique_ptr<char[]> text, std::size_t size)
    : m_text(std::move(text)), m_size(size) {
    Build();
}

std::string_view HiveIndex::LineAt(std::size_t pos) const {
    std::string_view line = Text().substr(pos);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) {
        line.remove_suffix(1);
    }
    return line;
}

bool HiveIndex::MayContinueInto(std::size_t keyLine) const {
    // Back over line ends and blanks (blank lines go into a value that goes on without ending
    // it) to the last character of text: a backslash there may carry a value on into the key
    // line. A line that merely ends in blanks after a backslash is taken for one too, which
    // only costs the search in place.
    const char* data = m_text.get();
    std::size_t i = keyLine;
    while (i > 0 && (data[i - 1] == '\n' || data[i - 1] == '\r' || data[i - 1] == ' ' ||
                     data[i - 1] == '\t')) {
        --i;
    }
    return i > 0 && data[i - 1] == '\\';
}

std::size_t HiveIndex::NextKeyLine(std::size_t from) const {
    const char* data = m_text.get();
    while (from < m_size) {
        const void* bracket = std::memchr(data + from, '[', m_size - from);
        if (bracket == nullptr) {
            return m_size;
        }
        const auto at = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
        if (at > 0 && data[at - 1] == '\n') {
            return at;
        }
        from = at + 1;
    }
    return m_size;
}

void HiveIndex::Build() {
    const char* data = m_text.get();
    const void* nl = std::memchr(data, '\n', m_size);
    const std::size_t end =
        nl == nullptr ? m_size : static_cast<std::size_t>(static_cast<const char*>(nl) - data);
    std::string_view first(data, end);
    if (first.ends_with('\r')) {
        first.remove_suffix(1);
    }
    if (first != kSignature || m_size > UINT32_MAX) {
        m_size = 0;
        return;
    }
    if (CheckOrder(end + 1)) {
        m_ordered = true;
        m_firstKey = NextKeyLine(end);
        return;
    }
    BuildIndex(end + 1);
}

// Wine's order: every key line well formed, none inside a value that goes on over lines, each
// path after or equal to the one before.
bool HiveIndex::CheckOrder(std::size_t firstLine) {
    std::string_view previous;
    // How far the previous line's path is plain (read by NextUnit): the position where NextUnit
    // first fails, or where it reads the closing bracket.
    std::size_t previousPlain = 0;
    for (std::size_t pos = NextKeyLine(firstLine); pos < m_size; pos = NextKeyLine(pos + 1)) {
        if (MayContinueInto(pos)) {
            return false;
        }
        const std::string_view line = LineAt(pos);
        // Consecutive keys share most of their paths: the shared bytes are skipped a word at a
        // time, back to where a token of the path starts.
        std::size_t shared = 1;
        const std::size_t common = std::min(previous.size(), line.size());
        while (shared + 8 <= common) {
            std::uint64_t x = 0;
            std::uint64_t y = 0;
            std::memcpy(&x, previous.data() + shared, 8);
            std::memcpy(&y, line.data() + shared, 8);
            if (x != y) {
                break;
            }
            shared += 8;
        }
        while (shared < common && previous[shared] == line[shared]) {
            ++shared;
        }
        while (shared > 1 && line[shared - 1] == '\\') {
            --shared;
        }
        std::size_t plain = 1;  // how far this line is plain, as found
        bool decided = false;
        if (!previous.empty() && previousPlain >= shared) {
            std::size_t i = shared;
            std::size_t j = shared;
            int x = 0;
            int y = 0;
            while (NextUnit(previous, i, x) && NextUnit(line, j, y)) {
                if (x != y || x == -1) {
                    if (x > y) {
                        return false;
                    }
                    decided = true;
                    break;
                }
            }
            plain = j;
            if (decided && y != -1) {
                while (NextUnit(line, plain, y) && y != -1) {
                }
            }
        } else if (!previous.empty()) {
            plain = previousPlain;  // the same bytes as the line before up to there
        } else {
            int y = 0;
            while (NextUnit(line, plain, y) && y != -1) {
            }
        }
        // The line must be a key line as the full reader takes it.
        const bool wholePathPlain = plain < line.size() && line[plain] == ']';
        if (wholePathPlain ? plain == 1 || !IsStamp(line.substr(plain + 1)) : !KeyLineName(line)) {
            return false;
        }
        if (!decided && !previous.empty()) {
            const auto order = CompareKeyLines(previous, line);
            if (!order || *order > 0) {
                return false;
            }
        }
        previous = line;
        previousPlain = plain;
    }
    return true;
}

void HiveIndex::BuildIndex(std::size_t firstLine) {
    const std::size_t size = m_size;
    const char* data = m_text.get();
    auto lineEnd = [&](std::size_t from) {
        const void* found = std::memchr(data + from, '\n', size - from);
        return found == nullptr ? size
                                : static_cast<std::size_t>(static_cast<const char*>(found) - data);
    };
    std::vector<std::uint64_t> ancestors;
    std::vector<std::uint64_t> lastAtDepth;  // the previous key's ancestors, to skip repeats
    bool open = false;                       // an entry is open and takes the lines that follow
    std::size_t continued = 0;               // trailing backslashes of a value going on over lines
    std::size_t end = firstLine - 1;
    for (std::size_t pos = firstLine; pos < size; pos = end + 1) {
        end = lineEnd(pos);
        std::string_view line(data + pos, end - pos);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (continued > 0) {
            // As the full reader joins: one backslash goes, the line without its leading
            // blanks is appended.
            --continued;
            const std::size_t blanks = line.find_first_not_of(" \t");
            const std::string_view more =
                blanks == std::string_view::npos ? std::string_view() : line.substr(blanks);
            const std::size_t trailing = TrailingBackslashes(more);
            continued = trailing == more.size() ? continued + trailing : trailing;
            continue;
        }
        if (line.starts_with('[')) {
            if (open) {
                m_entries.back().end = static_cast<std::uint32_t>(pos);
            }
            std::uint64_t hash = 0;
            open = HashKeyLine(line, hash, ancestors);
            if (open) {
                m_entries.push_back(
                    Entry{hash, static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(size)});
                lastAtDepth.resize(std::max(lastAtDepth.size(), ancestors.size()));
                for (std::size_t depth = 0; depth < ancestors.size(); ++depth) {
                    if (lastAtDepth[depth] != ancestors[depth]) {
                        lastAtDepth[depth] = ancestors[depth];
                        m_ancestors.push_back(ancestors[depth]);
                    }
                }
            }
            continue;
        }
        continued =
            (line.starts_with('@') || line.starts_with('"')) ? TrailingBackslashes(line) : 0;
    }
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.begin < b.begin;
    });
    std::sort(m_ancestors.begin(), m_ancestors.end());
    m_ancestors.erase(std::unique(m_ancestors.begin(), m_ancestors.end()), m_ancestors.end());
}

std::size_t HiveIndex::LowerBound(const std::string& name) const {
    // Key lines before lo are before name; those from hi on are not.
    std::size_t lo = m_firstKey;
    std::size_t hi = m_size;
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const std::size_t key = NextKeyLine(mid);
        if (key >= hi) {
            hi = mid;
        } else if (CompareKeyLine(LineAt(key), name).value_or(1) < 0) {
            lo = key + 1;
        } else {
            hi = key;
        }
    }
    return NextKeyLine(lo);
}

std::vector<HiveIndex::Entry> HiveIndex::Listings(const std::string& name) const {
    std::vector<Entry> listings;
    if (m_ordered) {
        for (std::size_t key = LowerBound(name);
             key < m_size && CompareKeyLine(LineAt(key), name) == 0;) {
            const std::size_t next = NextKeyLine(key + 1);
            listings.push_back(
                Entry{0, static_cast<std::uint32_t>(key), static_cast<std::uint32_t>(next)});
            key = next;
        }
        return listings;
    }
    const std::uint64_t hash = HashFolded(name, nullptr);
    auto it = std::lower_bound(m_entries.begin(), m_entries.end(), hash,
                               [](const Entry& e, std::uint64_t h) { return e.hash < h; });
    const std::string_view text = Text();
    for (; it != m_entries.end() && it->hash == hash; ++it) {
        std::string_view line = text.substr(it->begin, it->end - it->begin);
        line = line.substr(0, line.find('\n'));
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (KeyLineName(line) == name) {
            listings.push_back(*it);
        }
    }
    return listings;
}

bool HiveIndex::Exists(std::u16string_view path) const {
    const std::string name = FoldedName(path);
    if (m_ordered) {
        // The first key at or after name: name itself, or its first subkey when it has one.
        const std::size_t key = LowerBound(name);
        if (key >= m_size) {
            return false;
        }
        const auto folded = KeyLineName(LineAt(key));
        return folded &&
               (*folded == name || (folded->size() > name.size() && folded->starts_with(name) &&
                                    (*folded)[name.size()] == '\\'));
    }
    return !Listings(name).empty() ||
           std::binary_search(m_ancestors.begin(), m_ancestors.end(), HashFolded(name, nullptr));
}

std::optional<Key> HiveIndex::Find(std::u16string_view path) const {
    const auto listings = Listings(FoldedName(path));
    if (listings.empty()) {
        return std::nullopt;
    }
    std::string listing(kSignature);
    listing += '\n';
    for (const Entry& e : listings) {
        listing.append(m_text.get() + e.begin, e.end - e.begin);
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
    static const auto empty = std::make_shared<const HiveIndex>(std::string_view());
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
    const std::size_t wanted = std::min(static_cast<std::size_t>(st.st_size), kMaxBytes);
    std::unique_ptr<char[]> content(new char[wanted]);
    std::size_t got = 0;
    while (got < wanted) {
        const ssize_t n = ::read(fd, content.get() + got, wanted - got);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;  // shorter than it was, or unreadable from here on: keep what was read
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    auto index = std::make_shared<const HiveIndex>(std::move(content), got);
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
