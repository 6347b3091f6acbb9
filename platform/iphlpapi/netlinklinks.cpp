/*
 * Talks rtnetlink to the kernel over a NETLINK_ROUTE socket that is also bound to the link
 * announcement group, and turns the dumps of links (RTM_GETLINK) and of the 64-bit link counters
 * alone (RTM_GETSTATS) into LinkRecord and IndexedCounters lists. Dump sends a request with a
 * fresh sequence number, then ReceiveChunk reads one datagram at a time and hands it to
 * ParseReplies, which walks the messages of that sequence until NLMSG_DONE, an error or a
 * malformed message. Announcements and ENOBUFS met on the way set m_changed, which TakeChanges
 * reports once and clears. The socket is reopened after a fork or a failed dump, and the receive
 * buffer grows to fit an oversized datagram.
 */
#include "platform/iphlpapi/netlinklinks.h"

#include <linux/if_link.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "platform/iphlpapi/netlinkattributes.h"

namespace win::iphelper {

namespace {

// A reply datagram is at most 32 KB (the kernel sizes dump datagrams by the reader's buffer,
// up to that); a larger one is detected and makes the buffer grow.
constexpr std::size_t kInitialBuffer = 32 * 1024;
// An interrupted dump (NLM_F_DUMP_INTR, or a datagram bigger than the buffer) is asked for again;
// after three interrupted attempts Dump gives false.
constexpr int kDumpAttempts = 3;

using netlink::Align;
using netlink::Attributes;

// Copies at most the payload's length into a zeroed struct, so a shorter attribute leaves the
// later fields zero and a longer one is cut; the values fill LinkCounters in its declaration
// order.
void ReadStats64(const Attributes& attribute, LinkCounters& counters) {
    rtnl_link_stats64 stats{};
    std::memcpy(&stats, attribute.Payload(), std::min(attribute.Length(), sizeof stats));
    counters = {stats.rx_packets, stats.tx_packets,  stats.rx_bytes,   stats.tx_bytes,
                stats.rx_errors,  stats.tx_errors,   stats.rx_dropped, stats.tx_dropped,
                stats.multicast,  stats.rx_nohandler};
}

// The same from the 32-bit struct, each field widened; ReadLink uses it only while no IFLA_STATS64
// has been read, and a later IFLA_STATS64 overwrites it, so the 64-bit counters win whatever the
// attribute order.
void ReadStats32(const Attributes& attribute, LinkCounters& counters) {
    rtnl_link_stats stats{};
    std::memcpy(&stats, attribute.Payload(), std::min(attribute.Length(), sizeof stats));
    counters = {stats.rx_packets, stats.tx_packets,  stats.rx_bytes,   stats.tx_bytes,
                stats.rx_errors,  stats.tx_errors,   stats.rx_dropped, stats.tx_dropped,
                stats.multicast,  stats.rx_nohandler};
}

// Only IFLA_INFO_KIND is taken from the nested attributes; with none, link.kind stays as it was.
void ReadLinkInfo(const Attributes& attribute, LinkRecord& link) {
    Attributes nested(attribute.Payload(), attribute.Length());
    while (nested.Next()) {
        if (nested.Type() == IFLA_INFO_KIND) {
            nested.String(link.kind);
        }
    }
}

// Gives false only when the payload is too short for ifinfomsg; a malformed attribute just ends
// the walk, keeping what was read before it.
bool ReadLink(const unsigned char* message, std::size_t size, LinkRecord& link) {
    if (size < sizeof(ifinfomsg)) {
        return false;
    }
    ifinfomsg info;
    std::memcpy(&info, message, sizeof info);
    link.index = info.ifi_index;
    link.hardwareType = info.ifi_type;
    link.flags = info.ifi_flags;

    bool have64 = false;
    bool lowerElsewhere = false;
    // The attributes start after the aligned header; the min keeps the size from wrapping below
    // zero.
    Attributes attribute(message + Align(sizeof(ifinfomsg)),
                         size - std::min(size, Align(sizeof(ifinfomsg))));
    while (attribute.Next()) {
        switch (attribute.Type()) {
            case IFLA_IFNAME:
                attribute.String(link.name);
                break;
            case IFLA_MTU:
                link.mtu = attribute.U32();
                break;
            case IFLA_OPERSTATE:
                link.operState = attribute.U8();
                break;
            case IFLA_LINK:
                link.lowerIndex = static_cast<int>(attribute.U32());
                break;
            case IFLA_MASTER:
                link.masterIndex = static_cast<int>(attribute.U32());
                break;
            // Only remembered here and applied after the walk, because IFLA_LINK may come before
            // or after this attribute.
            case IFLA_LINK_NETNSID:
                lowerElsewhere = true;  // the index is one of another namespace
                break;
            case IFLA_CARRIER_CHANGES:
                link.carrierChanges = attribute.U32();
                break;
            // An address longer than link.address is cut to its capacity.
            case IFLA_ADDRESS:
                link.addressLength = std::min(attribute.Length(), link.address.size());
                std::memcpy(link.address.data(), attribute.Payload(), link.addressLength);
                break;
            case IFLA_LINKINFO:
                ReadLinkInfo(attribute, link);
                break;
            case IFLA_STATS64:
                ReadStats64(attribute, link.counters);
                have64 = true;
                break;
            case IFLA_STATS:
                if (!have64) {
                    ReadStats32(attribute, link.counters);
                }
                break;
            default:
                break;
        }
    }
    // An index of another namespace would name an unrelated local link, so the lower link is
    // dropped.
    if (lowerElsewhere) {
        link.lowerIndex = 0;
    }
    return true;
}

// Like ReadLink, false only for a payload shorter than if_stats_msg; only IFLA_STATS_LINK_64 is
// read, the attribute the request's filter asks for.
bool ReadCounters(const unsigned char* message, std::size_t size, IndexedCounters& record) {
    if (size < sizeof(if_stats_msg)) {
        return false;
    }
    if_stats_msg info;
    std::memcpy(&info, message, sizeof info);
    record.index = static_cast<int>(info.ifindex);
    Attributes attribute(message + Align(sizeof(if_stats_msg)),
                         size - std::min(size, Align(sizeof(if_stats_msg))));
    while (attribute.Next()) {
        if (attribute.Type() == IFLA_STATS_LINK_64) {
            ReadStats64(attribute, record.counters);
        }
    }
    return true;
}

// Walks the messages of one datagram and hands those of the dump with the given sequence
// number and record type to read(payload, size, record).
template <typename Records, typename Read>
DumpChunk ParseReplies(const void* data, std::size_t size, std::uint32_t sequence,
                       std::uint16_t recordType, Records& records, bool& interrupted, Read read) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t offset = 0;
    while (offset + sizeof(nlmsghdr) <= size) {
        nlmsghdr header;
        std::memcpy(&header, bytes + offset, sizeof header);
        // A length below the header or past the datagram leaves no way to find the next message,
        // so the whole dump fails.
        if (header.nlmsg_len < sizeof(nlmsghdr) || header.nlmsg_len > size - offset) {
            return DumpChunk::Failed;
        }
        const unsigned char* payload = bytes + offset + Align(sizeof(nlmsghdr));
        const std::size_t payloadSize =
            header.nlmsg_len - std::min<std::size_t>(header.nlmsg_len, Align(sizeof(nlmsghdr)));
        // Stepped past before the sequence check so that skipped messages are passed over too; at
        // the datagram's end the aligned offset may exceed size, which just ends the loop.
        offset += Align(header.nlmsg_len);
        // Replies of another sequence, the tail of an abandoned dump, are ignored.
        if (header.nlmsg_seq != sequence) {
            continue;
        }
        // The kernel's table changed during the dump; reading goes on to the end, and Dump then
        // asks again.
        if ((header.nlmsg_flags & NLM_F_DUMP_INTR) != 0) {
            interrupted = true;
        }
        if (header.nlmsg_type == NLMSG_DONE) {
            return DumpChunk::Done;
        }
        // An error reply ends the dump as Refused, which Dump passes on through *refused without
        // closing the socket.
        if (header.nlmsg_type == NLMSG_ERROR) {
            return DumpChunk::Refused;
        }
        if (header.nlmsg_type == recordType) {
            // The record is appended before it is read; after a failed read the partial record
            // stays, but Dump closes the socket and returns false, and each attempt clears the
            // records first.
            if (!read(payload, payloadSize, records.emplace_back())) {
                return DumpChunk::Failed;
            }
        }
    }
    // The datagram ended without NLMSG_DONE: ReceiveChunk reads the next one.
    return DumpChunk::More;
}

}  // namespace

DumpChunk ParseLinkDump(const void* data, std::size_t size, std::uint32_t sequence,
                        std::vector<LinkRecord>& links, bool& interrupted) {
    return ParseReplies(data, size, sequence, RTM_NEWLINK, links, interrupted, ReadLink);
}

DumpChunk ParseCountersDump(const void* data, std::size_t size, std::uint32_t sequence,
                            std::vector<IndexedCounters>& counters, bool& interrupted) {
    return ParseReplies(data, size, sequence, RTM_NEWSTATS, counters, interrupted, ReadCounters);
}

LinkSocket::~LinkSocket() {
    Close();
}

// Drains every waiting datagram without blocking; any from a multicast group counts as a change.
// When the socket cannot be opened it answers true, so the caller reads the links again.
bool LinkSocket::TakeChanges() {
    if (!Ready()) {
        return true;
    }
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t received =
            ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT | MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received >= 0) {
            // Anything else waiting is the tail of an abandoned dump.
            m_changed = m_changed || sender.nl_groups != 0;
            continue;
        }
        // The kernel dropped announcements for lack of room, so a change may have been missed.
        if (errno == ENOBUFS) {
            m_changed = true;  // announcements were dropped
            continue;
        }
        // EAGAIN, nothing left to read, ends the drain; EINTR retries.
        if (errno != EINTR) {
            break;
        }
    }
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

bool LinkSocket::DumpLinks(std::vector<LinkRecord>& links) {
    ifinfomsg request{};
    request.ifi_family = AF_UNSPEC;
    return Dump(RTM_GETLINK, &request, sizeof request, links, ParseLinkDump, nullptr);
}

bool LinkSocket::DumpCounters(std::vector<IndexedCounters>& counters, bool* refused) {
    if_stats_msg request{};
    request.family = AF_UNSPEC;
    // Only the 64-bit link counters are asked for, which ReadCounters expects.
    request.filter_mask = IFLA_STATS_FILTER_BIT(IFLA_STATS_LINK_64);
    return Dump(RTM_GETSTATS, &request, sizeof request, counters, ParseCountersDump, refused);
}

bool LinkSocket::Ready() {
    // The pid recorded at Open tells a forked child, which then opens its own socket.
    if (m_fd >= 0 && m_owner != ::getpid()) {
        // A forked child: the socket is shared with the parent, whose replies it would read.
        Close();
    }
    return m_fd >= 0 || Open();
}

bool LinkSocket::Open() {
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (m_fd < 0) {
        return false;
    }
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    // Bound to RTNLGRP_LINK so link announcements arrive on this same socket; nl_pid 0 lets the
    // kernel pick the port.
    local.nl_groups = 1u << (RTNLGRP_LINK - 1);
    if (::bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        Close();
        return false;
    }
    // The kernel always answers a dump; the limit only guards against a wedged socket.
    const timeval timeout{2, 0};
    ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    m_owner = ::getpid();
    // The first TakeChanges therefore reports a change, so the first caller reads the links.
    m_changed = true;  // nothing was heard before
    // A buffer grown earlier keeps its size across reopening.
    if (m_buffer.empty()) {
        m_buffer.resize(kInitialBuffer);
    }
    return true;
}

void LinkSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

// The header (16 bytes) and a body of 16 (ifinfomsg) or 12 (if_stats_msg) bytes fit in the 64-byte
// buffer; each request takes a new sequence number so replies to an earlier one are told apart.
bool LinkSocket::Request(std::uint16_t type, const void* body, std::size_t bodySize) {
    std::array<unsigned char, 64> request{};
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(Align(sizeof header) + bodySize);
    header.nlmsg_type = type;
    header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    header.nlmsg_seq = ++m_sequence;
    std::memcpy(request.data(), &header, sizeof header);
    std::memcpy(request.data() + Align(sizeof header), body, bodySize);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    for (;;) {
        const ssize_t sent = ::sendto(m_fd, request.data(), header.nlmsg_len, 0,
                                      reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel);
        if (sent == static_cast<ssize_t>(header.nlmsg_len)) {
            return true;
        }
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        return false;
    }
}

template <typename Records, typename Parse>
bool LinkSocket::Dump(std::uint16_t type, const void* body, std::size_t bodySize, Records& records,
                      Parse parse, bool* refused) {
    // Cleared first so a false for any reason but an error reply leaves *refused false.
    if (refused != nullptr) {
        *refused = false;
    }
    if (!Ready()) {
        return false;
    }
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        records.clear();
        bool interrupted = false;
        // A failed send goes the Failed way: the socket is closed.
        DumpChunk chunk = Request(type, body, bodySize) ? DumpChunk::More : DumpChunk::Failed;
        while (chunk == DumpChunk::More) {
            chunk = ReceiveChunk(records, parse, interrupted);
        }
        if (chunk == DumpChunk::Refused) {
            if (refused != nullptr) {
                *refused = true;
            }
            return false;
        }
        if (chunk == DumpChunk::Failed) {
            // The kernel may still be in the middle of the dump; a new socket starts clean.
            Close();
            return false;
        }
        if (!interrupted) {
            return true;
        }
    }
    return false;
}

// A blocking read, limited by the two-second timeout set at Open; a timeout, like any error but
// EINTR and ENOBUFS, ends the dump as Failed.
template <typename Records, typename Parse>
DumpChunk LinkSocket::ReceiveChunk(Records& records, Parse parse, bool& interrupted) {
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        // MSG_TRUNC makes the call report the datagram's full length.
        const ssize_t received = ::recvfrom(m_fd, m_buffer.data(), m_buffer.size(), MSG_TRUNC,
                                            reinterpret_cast<sockaddr*>(&sender), &senderSize);
        if (received < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno == ENOBUFS) {
                m_changed = true;  // announcements were dropped; the dump goes on
                continue;
            }
            return DumpChunk::Failed;
        }
        if (sender.nl_groups != 0) {
            m_changed = true;  // an announcement among the replies
            continue;
        }
        // With MSG_TRUNC the result is the datagram's full length, e.g. 40000 against a 32768-byte
        // buffer: the buffer grows to 40000 for the next attempt, and this truncated datagram is
        // dropped.
        if (static_cast<std::size_t>(received) > m_buffer.size()) {
            // The rest of the datagram is lost: read the dump to its end and ask again.
            m_buffer.resize(static_cast<std::size_t>(received));
            interrupted = true;
            continue;
        }
        // Only the kernel (port 0) answers dumps.
        if (sender.nl_pid != 0) {
            continue;  // not from the kernel
        }
        return parse(m_buffer.data(), static_cast<std::size_t>(received), m_sequence, records,
                     interrupted);
    }
}

}  // namespace win::iphelper
