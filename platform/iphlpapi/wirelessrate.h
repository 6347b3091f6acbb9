// The link rate of a wireless interface, as the wireless configuration layer of the kernel tells
// it over generic netlink: the transmit bitrate of the station the interface is associated with
// (of the fastest one, for an access point with several).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/iphlpapi/netlinklinks.h"

namespace win::iphelper {

// Reads one datagram of the reply to the family lookup: *family becomes the wireless family's
// number when the datagram carries it. Done once the answer was read.
DumpChunk ParseFamilyReply(const void* data, std::size_t size, std::uint32_t sequence,
                           std::uint16_t* family);

// Reads one datagram of the station dump: *rate becomes the highest transmit bitrate of the
// stations listed so far, in units of 100 kb/s (left as it was when none tells one). A station
// whose attributes do not fit their message makes the datagram Failed.
DumpChunk ParseStationDump(const void* data, std::size_t size, std::uint32_t sequence,
                           std::uint16_t family, std::uint32_t* rate);

// Bits per second from units of 100 kb/s, saturated at the largest 32-bit value.
std::uint32_t WirelessRateInBits(std::uint32_t units);

// The generic netlink socket is opened on the first question, in the calling thread's network
// namespace, with close-on-exec; a forked child opens its own. Not thread-safe: the owner
// serialises the calls.
class WirelessRateSocket {
public:
    WirelessRateSocket() = default;
    ~WirelessRateSocket();
    WirelessRateSocket(const WirelessRateSocket&) = delete;
    WirelessRateSocket& operator=(const WirelessRateSocket&) = delete;

    // The link rate of the wireless interface with that index in bits per second; 0 when it is
    // associated with no station, tells no rate, or the kernel has no wireless layer.
    std::uint32_t TransmitRate(int interfaceIndex);

    // How many questions went to the kernel so far.
    std::uint64_t Questions() const { return m_questions; }

private:
    bool Ready();
    void Close();
    bool Send(std::uint16_t type, std::uint16_t flags, std::uint8_t command,
              const std::vector<unsigned char>& attributes);
    template <typename Parse>
    bool Receive(Parse parse);

    int m_fd = -1;
    pid_t m_owner = 0;
    std::uint32_t m_sequence = 0;
    std::uint16_t m_family = 0;
    // When the kernel last said it has no wireless layer: asked again a while later only.
    std::chrono::steady_clock::time_point m_missingSince{};
    bool m_missing = false;
    std::uint64_t m_questions = 0;
    std::vector<unsigned char> m_buffer;
};

}  // namespace win::iphelper
