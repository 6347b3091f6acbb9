// Arbitrary bytes as replies of the wireless configuration layer and of the link dumps: reading
// them never fails or reads out of bounds, and reads the same way twice.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/iphlpapi/netlinklinks.h"
#include "platform/iphlpapi/wirelessrate.h"

namespace {

// The sequence number and family the seeds' messages carry.
constexpr std::uint32_t kSequence = 7;
constexpr std::uint16_t kFamily = 0x1c;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace win::iphelper;
    std::uint32_t rate = 0;
    const DumpChunk chunk = ParseStationDump(data, size, kSequence, kFamily, &rate);
    std::uint32_t again = 0;
    if (ParseStationDump(data, size, kSequence, kFamily, &again) != chunk || again != rate) {
        __builtin_trap();
    }
    std::uint16_t family = 0;
    ParseFamilyReply(data, size, kSequence, &family);
    std::vector<LinkRecord> links;
    std::vector<IndexedCounters> counters;
    bool interrupted = false;
    ParseLinkDump(data, size, kSequence, links, interrupted);
    ParseCountersDump(data, size, kSequence, counters, interrupted);
    return 0;
}
