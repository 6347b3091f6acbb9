// Feeds arbitrary bytes to the services reader, as one line and as a whole file, and checks
// that every entry it accepts is one the line rules allow.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "settings/servicesparser.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

void CheckEntries(const CServicesParser& parser) {
    for (const CServiceEntry* e = parser.Head(); e != nullptr; e = e->m_next.get()) {
        Check(e->m_port >= 1);
        Check(e->m_protocol == 1 || e->m_protocol == 6 || e->m_protocol == 17);
        Check(!e->m_name.empty());
        Check(e->m_name.find(' ') == std::string::npos);
    }
}

// A file in a folder of this run's own, removed when the run ends.
class ScratchFolder {
public:
    ScratchFolder() {
        char tmpl[] = "/tmp/fw-services-fuzz-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::abort();
        }
        m_folder = tmpl;
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_folder); }
    std::string m_folder;
};

const std::string& ScratchFile() {
    static const ScratchFolder folder;
    static const std::string path = folder.m_folder + "/services";
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    CServicesParser line("");
    line.ParseLine(bytes.c_str());
    CheckEntries(line);
    int count = 0;
    for (const CServiceEntry* e = line.Head(); e != nullptr; e = e->m_next.get()) {
        ++count;
    }
    Check(count <= 1);

    std::FILE* file = std::fopen(ScratchFile().c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    CServicesParser whole(ScratchFile());
    Check(whole.Load());
    CheckEntries(whole);
    return 0;
}
