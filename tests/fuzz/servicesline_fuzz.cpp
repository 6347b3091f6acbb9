// Feeds arbitrary bytes to the services reader, as one line and as a whole file, and checks
// that every entry it accepts is one the line rules allow.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzzing.h"
#include "settings/servicesparser.h"

namespace {

using fuzzing::Check;

void CheckEntries(const CServicesParser& parser) {
    for (const CServiceEntry* e = parser.Head(); e != nullptr; e = e->m_next.get()) {
        Check(e->m_port >= 1);
        Check(e->m_protocol == 1 || e->m_protocol == 6 || e->m_protocol == 17);
        Check(!e->m_name.empty());
        Check(e->m_name.find(' ') == std::string::npos);
    }
}

// A file in a folder of this run's own, removed when the run ends.
const std::string& ScratchFile() {
    static const fuzzing::ScratchFolder folder("fw-services-fuzz");
    static const std::string path = folder.Path() + "/services";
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
