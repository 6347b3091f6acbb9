// A hive that is only read, such as a Wine prefix's: its file is indexed by key when it is
// read, and a key's values are parsed only when that key is asked for. A fresh prefix's
// machine hive holds tens of thousands of keys, of which the program reads a few dozen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/regformat.h"

namespace win::reg {

class HiveIndex {
public:
    // Indexes text, a hive in Wine's format. Text that does not start with the format's first
    // line gives an empty index; lines that cannot be read are passed over, as Hive::Parse
    // does. Wine writes its keys in order (by lower-case path, a key before its subkeys), so
    // such a file is only checked for that order, and a key is then found by binary search
    // over the text. Any other file is indexed: keys are found by a 64-bit hash of their
    // lower-case path, a match checked against the key line itself, and whether a key exists
    // only through its subkeys told by the hashes of its subkeys' leading components.
    explicit HiveIndex(std::string_view text);
    HiveIndex(std::unique_ptr<char[]> text, std::size_t size);

    // A key exists when it is listed or when one of its subkeys is.
    bool Exists(std::u16string_view path) const;
    // The key as the file lists it (every listing of it, merged in file order); nothing when
    // it is not listed.
    std::optional<Key> Find(std::u16string_view path) const;

    // Whether the file was found in Wine's order (and is searched without an index).
    bool Ordered() const { return m_ordered; }

private:
    struct Entry {
        std::uint64_t hash = 0;  // of the path folded to lower case, in UTF-8
        std::uint32_t begin = 0;
        std::uint32_t end = 0;  // the listing: its key line up to the next key line
    };
    void Build();
    bool CheckOrder(std::size_t firstLine);
    void BuildIndex(std::size_t firstLine);
    // Whether a value going on over lines may take in the key line at keyLine.
    bool MayContinueInto(std::size_t keyLine) const;
    // The start of the first key line at or after from; m_size when there is none.
    std::size_t NextKeyLine(std::size_t from) const;
    // In a file in Wine's order: the first key line whose path is not before name.
    std::size_t LowerBound(const std::string& name) const;
    // The key line starting at pos, without its line end.
    std::string_view LineAt(std::size_t pos) const;
    std::string_view Text() const { return {m_text.get(), m_size}; }
    // The listings of the key whose folded name is name, in file order.
    std::vector<Entry> Listings(const std::string& name) const;

    std::unique_ptr<char[]> m_text;
    std::size_t m_size = 0;
    bool m_ordered = false;
    std::size_t m_firstKey = 0;
    std::vector<Entry> m_entries;            // by hash, then file order
    std::vector<std::uint64_t> m_ancestors;  // hashes of keys that have subkeys, sorted
};

// A hive file that is only read, indexed once per version of the file (its device, inode,
// size and modification time). A missing, unreadable or non-regular file (a FIFO, a folder)
// reads as an empty hive without blocking. At most kMaxBytes of a file are read.
class ReadOnlyHiveFile {
public:
    static constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

    explicit ReadOnlyHiveFile(std::string path) : m_path(std::move(path)) {}

    std::shared_ptr<const HiveIndex> Load() const;

    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    mutable std::mutex m_mutex;
    mutable struct {
        bool valid = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long mtimeSeconds = 0, mtimeNanos = 0;
        std::shared_ptr<const HiveIndex> index;
    } m_cache;
};

}  // namespace win::reg
