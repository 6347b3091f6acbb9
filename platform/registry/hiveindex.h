// A hive that is only read, such as a Wine prefix's: its file is indexed by key when it is
// read, and a key's values are parsed only when that key is asked for. A fresh prefix's
// machine hive holds tens of thousands of keys, of which the program reads a few dozen.
#pragma once

#include <cstddef>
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
    // does.
    explicit HiveIndex(std::string text);

    // A key exists when it is listed or when one of its subkeys is.
    bool Exists(std::u16string_view path) const;
    // The key as the file lists it (every listing of it, merged in file order); nothing when
    // it is not listed.
    std::optional<Key> Find(std::u16string_view path) const;

    std::size_t KeyCount() const { return m_entries.size(); }

private:
    struct Entry {
        std::string name;  // the path folded to lower case, in UTF-8
        std::size_t begin = 0;
        std::size_t end = 0;  // the listing: its key line up to the next key line
    };
    // The entries of name, in file order.
    std::pair<std::vector<Entry>::const_iterator, std::vector<Entry>::const_iterator> Listings(
        const std::string& name) const;

    std::string m_text;
    std::vector<Entry> m_entries;  // sorted by name (separator first), then file order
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
