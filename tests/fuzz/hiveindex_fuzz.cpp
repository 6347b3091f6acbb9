// Arbitrary bytes as a prefix's hive: the index (searched in place or hashed) finds exactly the
// keys and values the full reader finds, and tells existence as the full reader does.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/registry/hiveindex.h"
#include "platform/registry/regformat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const win::reg::Hive full = win::reg::Hive::Parse(text);
    const win::reg::HiveIndex index(text);
    for (const auto& [folded, key] : full.Keys()) {
        const auto found = index.Find(key.path);
        if (!found || found->values.size() != key.values.size()) {
            __builtin_trap();
        }
        for (std::size_t i = 0; i < key.values.size(); ++i) {
            if (found->values[i].name != key.values[i].name ||
                found->values[i].data != key.values[i].data) {
                __builtin_trap();
            }
        }
        for (std::size_t cut = key.path.find(u'\\'); cut != std::u16string::npos;
             cut = key.path.find(u'\\', cut + 1)) {
            const std::u16string_view parent(key.path.data(), cut);
            if (index.Exists(parent) != full.Exists(parent)) {
                __builtin_trap();
            }
        }
        if (!index.Exists(key.path)) {
            __builtin_trap();
        }
    }
    for (const char16_t* path : {u"A", u"Software", u"Software\\Wine", u"a\\b"}) {
        if (index.Exists(path) != full.Exists(path) ||
            index.Find(path).has_value() != (full.Find(path) != nullptr)) {
            __builtin_trap();
        }
    }
    return 0;
}
