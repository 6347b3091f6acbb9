/*
 * Finds the transmit bitrate of a wireless interface over a generic netlink socket that is opened
 * lazily. Ready opens the socket and looks up the nl80211 family number with a CTRL_CMD_GETFAMILY
 * request, and TransmitRate then sends a station dump for one interface index. Send stamps each
 * request with a fresh sequence number. Receive reads datagrams into a shared buffer and hands
 * them to a parse callback, which uses WalkMessages to pick out the replies of that sequence. Any
 * failed read closes the socket, so the next question starts on a new one.
 */
#include "platform/iphlpapi/wirelessrate.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

#include "platform/iphlpapi/netlinkattributes.h"

namespace win::iphelper {

namespace {

using netlink::Align;
using netlink::Attributes;

// Receive grows the buffer to fit a datagram that came truncated, and the grown size is kept
// across reopened sockets.
constexpr std::size_t kInitialBuffer = 32 * 1024;
// After the kernel said it has no wireless layer, it is asked again this much later, in case
// the layer was loaded meanwhile.
constexpr auto kMissingRetry = std::chrono::seconds(30);

// Walks the messages of one datagram and hands the generic netlink messages of the given
// sequence number and family to read(attributes), which returns false for a malformed one.
template <typename Read>
DumpChunk WalkMessages(const void* data, std::size_t size, std::uint32_t sequence,
                       std::uint16_t family, Read read) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t offset = 0;
    // The loop stops once fewer bytes than a header remain; offset never passes size, so the
    // subtraction cannot wrap.
    while (size - offset >= sizeof(nlmsghdr)) {
        nlmsghdr header;
        std::memcpy(&header, bytes + offset, sizeof header);
        // A length shorter than its own header or reaching past the datagram cannot be walked
        // further, so the whole datagram is Failed.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
            return DumpChunk::Failed;
        }
        const unsigned char* payload = bytes + offset + Align(sizeof(nlmsghdr));
        const std::size_t payloadSize =
            header.nlmsg_len - std::min<std::size_t>(header.nlmsg_len, Align(sizeof(nlmsghdr)));
        // The last message may lack its alignment padding, so the step is clamped to the
        // datagram's end.
        offset = std::min(size, offset + Align(header.nlmsg_len));
        // Replies to an earlier request, whose answer was given up, carry an older sequence number
        // and are skipped.
        if (header.nlmsg_seq != sequence) {
            continue;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            return DumpChunk::Done;
        }
        if (header.nlmsg_type == NLMSG_ERROR) {
            return DumpChunk::Refused;
        }
        if (header.nlmsg_type != family) {
            continue;
        }
        if (payloadSize < GENL_HDRLEN) {
            return DumpChunk::Failed;
        }
        if (!read(Attributes(payload + GENL_HDRLEN, payloadSize - GENL_HDRLEN))) {
            return DumpChunk::Failed;
        }
    }
    // Bytes left over that are too few for a header mean the datagram did not end on a message
    // boundary.
    return offset == size ? DumpChunk::More : DumpChunk::Failed;
}

// The transmit bitrate of one station message, in units of 100 kb/s; 0 when it tells none.
// False when an attribute on the way does not fit.
bool StationRate(Attributes attributes, std::uint32_t& rate) {
    rate = 0;
    while (attributes.Next()) {
        if (attributes.Type() != NL80211_ATTR_STA_INFO) {
            continue;
        }
        // Each TX_BITRATE nest overwrites rate, so the last one in the message counts.
        Attributes info = attributes.Nested();
        while (info.Next()) {
            if (info.Type() != NL80211_STA_INFO_TX_BITRATE) {
                continue;
            }
            Attributes bitrate = info.Nested();
            std::uint32_t wide = 0;
            std::uint32_t narrow = 0;
            while (bitrate.Next()) {
                // The 16-bit figure is left out by the kernel when the rate does not fit it.
                if (bitrate.Type() == NL80211_RATE_INFO_BITRATE32 && bitrate.Length() >= 4) {
                    wide = bitrate.U32();
                } else if (bitrate.Type() == NL80211_RATE_INFO_BITRATE && bitrate.Length() >= 2) {
                    narrow = bitrate.U16();
                }
            }
            if (bitrate.Broken()) {
                return false;
            }
            // The 32-bit figure is preferred; for example BITRATE32 8667 gives 8667 units, that is
            // 866.7 Mb/s, even when the 16-bit figure is also present.
            rate = wide != 0 ? wide : narrow;
        }
        if (info.Broken()) {
            return false;
        }
    }
    return !attributes.Broken();
}

}  // namespace

// A broken attribute list makes the walk Failed; a matching NLMSG_ERROR makes it Refused.
DumpChunk ParseFamilyReply(const void* data, std::size_t size, std::uint32_t sequence,
                           std::uint16_t* family) {
    bool answered = false;
    const DumpChunk chunk =
        WalkMessages(data, size, sequence, GENL_ID_CTRL, [&](Attributes attributes) {
            answered = true;
            while (attributes.Next()) {
                if (attributes.Type() == CTRL_ATTR_FAMILY_ID && attributes.Length() >= 2) {
                    *family = attributes.U16();
                }
            }
            return !attributes.Broken();
        });
    // The family lookup is not a dump, so no NLMSG_DONE follows: the one reply message ends the
    // answer.
    return chunk == DumpChunk::More && answered ? DumpChunk::Done : chunk;
}

DumpChunk ParseStationDump(const void* data, std::size_t size, std::uint32_t sequence,
                           std::uint16_t family, std::uint32_t* rate) {
    return WalkMessages(data, size, sequence, family, [&](Attributes attributes) {
        std::uint32_t station = 0;
        if (!StationRate(attributes, station)) {
            return false;
        }
        *rate = std::max(*rate, station);
        return true;
    });
}

std::uint32_t WirelessRateInBits(std::uint32_t units) {
    // The product is taken in 64 bits: 42950 units give 4,295,000,000, which is clamped to
    // 4,294,967,295, while 8667 units give 866,700,000.
    const std::uint64_t bits = std::uint64_t{units} * 100'000;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(bits, std::numeric_limits<std::uint32_t>::max()));
}

WirelessRateSocket::~WirelessRateSocket() {
    Close();
}

void WirelessRateSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

std::uint32_t WirelessRateSocket::TransmitRate(int interfaceIndex) {
    if (interfaceIndex <= 0 || !Ready()) {
        return 0;
    }
    // A single NL80211_ATTR_IFINDEX attribute: a 4-byte header and a 4-byte index, 8 bytes once
    // aligned.
    std::vector<unsigned char> attribute(Align(NLA_HDRLEN + sizeof(std::uint32_t)));
    const nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + sizeof(std::uint32_t)),
                        NL80211_ATTR_IFINDEX};
    const auto index = static_cast<std::uint32_t>(interfaceIndex);
    std::memcpy(attribute.data(), &header, sizeof header);
    std::memcpy(attribute.data() + NLA_HDRLEN, &index, sizeof index);
    // Counted before sending, so failed attempts count as questions too.
    ++m_questions;
    if (!Send(m_family, NLM_F_REQUEST | NLM_F_DUMP, NL80211_CMD_GET_STATION, attribute)) {
        Close();
        return 0;
    }
    std::uint32_t units = 0;
    const bool read = Receive([&](const void* data, std::size_t size) {
        return ParseStationDump(data, size, m_sequence, m_family, &units);
    });
    // Receive has already closed the socket on a read failure; a Refused reply leaves it open and
    // gives 0.
    return read ? WirelessRateInBits(units) : 0;
}

bool WirelessRateSocket::Ready() {
    // The socket was inherited over fork; closing the child's copy lets the child open its own.
    if (m_fd >= 0 && m_owner != ::getpid()) {
        Close();  // a forked child's copy of the parent's socket
    }
    const auto now = std::chrono::steady_clock::now();
    // While the back-off runs no socket is opened and no question is asked, so TransmitRate
    // returns 0 at once.
    if (m_missing && now - m_missingSince < kMissingRetry) {
        return false;
    }
    if (m_fd < 0) {
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC);
        if (m_fd < 0) {
            return false;
        }
        // The kernel answers at once; the limit only guards against a wedged socket.
        const timeval timeout{1, 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        m_owner = ::getpid();
        // The family number is looked up again on each new socket.
        m_family = 0;
        if (m_buffer.empty()) {
            m_buffer.resize(kInitialBuffer);
        }
    }
    if (m_family != 0) {
        return true;
    }
    // sizeof name counts the terminating NUL, which is sent as part of the attribute.
    const char name[] = NL80211_GENL_NAME;
    std::vector<unsigned char> attribute(Align(NLA_HDRLEN + sizeof name));
    const nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + sizeof name),
                        CTRL_ATTR_FAMILY_NAME};
    std::memcpy(attribute.data(), &header, sizeof header);
    std::memcpy(attribute.data() + NLA_HDRLEN, name, sizeof name);
    std::uint16_t family = 0;
    if (Send(GENL_ID_CTRL, NLM_F_REQUEST, CTRL_CMD_GETFAMILY, attribute) &&
        Receive([&](const void* data, std::size_t size) {
            return ParseFamilyReply(data, size, m_sequence, &family);
        }) &&
        family != 0) {
        m_family = family;
        m_missing = false;
        return true;
    }
    // Any failure of the lookup (send, read, refusal or no family number in the reply) starts the
    // back-off, not only a missing wireless layer.
    m_missing = true;
    m_missingSince = now;
    Close();
    return false;
}

bool WirelessRateSocket::Send(std::uint16_t type, std::uint16_t flags, std::uint8_t command,
                              const std::vector<unsigned char>& attributes) {
    // The request is the aligned netlink header, the generic header and the attributes, which the
    // callers pass already padded.
    std::vector<unsigned char> request(Align(sizeof(nlmsghdr)) + GENL_HDRLEN + attributes.size());
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(request.size());
    header.nlmsg_type = type;
    header.nlmsg_flags = flags;
    // Pre-incremented, so m_sequence holds the number of this request when the reply is parsed.
    header.nlmsg_seq = ++m_sequence;
    genlmsghdr generic{};
    generic.cmd = command;
    generic.version = 1;
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + Align(sizeof(nlmsghdr)), &generic, sizeof generic);
    std::copy(attributes.begin(), attributes.end(),
              request.begin() + static_cast<std::ptrdiff_t>(Align(sizeof(nlmsghdr)) + GENL_HDRLEN));
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(m_fd, request.data(), request.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        // A short send is treated as a failure and is not resent.
        if (sent == static_cast<ssize_t>(request.size())) {
            return true;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

template <typename Parse>
bool WirelessRateSocket::Receive(Parse parse) {
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC makes recvfrom return the datagram's full length even when the buffer was
        // smaller, which the size check below relies on.
        const ssize_t received = ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            Close();
            return false;
        }
        if (static_cast<std::size_t>(received) > m_buffer.size()) {
            // The rest of the datagram is lost: this answer is given up, the next gets room.
            m_buffer.resize(static_cast<std::size_t>(received));
            Close();
            return false;
        }
        if (sender.nl_pid != 0) {
            continue;  // not from the kernel
        }
        switch (parse(m_buffer.data(), static_cast<std::size_t>(received))) {
            case DumpChunk::More:
                continue;
            case DumpChunk::Done:
                return true;
            // The error message ends the kernel's answer, so the socket stays usable.
            case DumpChunk::Refused:
                return false;
            case DumpChunk::Failed:
                // The kernel may still be in the middle of its answer; a new socket starts clean.
                Close();
                return false;
        }
    }
}

}  // namespace win::iphelper
