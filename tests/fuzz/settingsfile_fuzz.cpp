// Feeds arbitrary bytes to the monitor settings as their file, lets the settings read and
// write it back, and checks that nothing but their own values changed: every comment and
// section header of the file is still there, a second run reads the same values and changes
// nothing more, and every value is within its range.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "fuzzing.h"
#include "platform/base/atomicfile.h"
#include "settings/settings.h"

namespace {

using fuzzing::Check;

// A file in a folder of this run's own, removed when the run ends.
const std::string& ScratchFile() {
    static const fuzzing::ScratchFolder folder("fw-settings-fuzz");
    static const std::string path = folder.Path() + "/fleetwing.ini";
    return path;
}

// The comment and header lines of a file (lines end at LF, CR LF or a lone CR), counted.
std::map<std::string, int> KeptLines(std::string_view bytes) {
    std::map<std::string, int> lines;
    while (!bytes.empty()) {
        const auto end = bytes.find_first_of("\r\n");
        std::string_view line = bytes.substr(0, end);
        std::size_t skip = line.size();
        if (end != std::string_view::npos) {
            skip += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
        }
        bytes.remove_prefix(skip);
        const auto first = line.find_first_not_of(" \t\v\f");
        if (first != std::string_view::npos &&
            (line[first] == ';' || line[first] == '#' || line[first] == '[')) {
            ++lines[std::string(line)];
        }
    }
    return lines;
}

// Every value the settings write (the idle time in whole seconds).
auto Values(const CSettings& s) {
    return std::make_tuple(
        s.m_alwaysOnTop, s.m_nsResolve, s.m_portResolve, s.m_idleMilliseconds / 1000u,
        s.m_filterUdp, s.m_filterTcp, s.m_filterIcmp, s.m_status, s.m_top, s.m_bottom, s.m_left,
        s.m_right, s.m_srcAddr, s.m_destAddr, s.m_srcPort, s.m_destPort, s.m_proto, s.m_traffic,
        s.m_bs, s.m_abs, s.m_useLogFile, s.m_autoDelete, s.m_mbDelete, s.m_logType, s.m_logFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string& path = ScratchFile();
    if (!win::fs::ReplaceFile(path, bytes)) {
        return 0;
    }
    decltype(Values(std::declval<const CSettings&>())) held;
    {
        const CSettings settings(path);
        Check(settings.m_mbDelete >= 1 && settings.m_mbDelete <= 999);
        Check(settings.m_logType >= 0 && settings.m_logType <= 6);
        held = Values(settings);
    }
    const std::string first = win::fs::ReadWholeFile(path).value_or("");
    // Nothing of the file's own was lost.
    const std::map<std::string, int> before = KeptLines(bytes);
    const std::map<std::string, int> after = KeptLines(first);
    for (const auto& [line, count] : before) {
        const auto it = after.find(line);
        Check(it != after.end() && it->second >= count);
    }
    // The written file reads back the same values and is then left as it is.
    {
        const CSettings again(path);
        Check(Values(again) == held);
    }
    Check(win::fs::ReadWholeFile(path).value_or("") == first);
    return 0;
}
