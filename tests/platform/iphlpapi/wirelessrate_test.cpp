// The wireless link rate: the replies of the wireless configuration layer read as the kernel lays
// them out (generic netlink messages with nested station and rate attributes), the conversions,
// and which devices the interface table leaves out.
#include "platform/iphlpapi/wirelessrate.h"

#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/nl80211.h>
#include <net/if.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/iphlpapi/pseudodevices.h"

namespace {

using win::iphelper::DumpChunk;
using win::iphelper::ParseFamilyReply;
using win::iphelper::ParseStationDump;

// Sequence number that every built message carries unless a test overrides it. Parse passes it to
// the parser, and the several-stations case expects a message with any other sequence to be left
// out of the rate.
constexpr std::uint32_t kSequence = 7;
// Message type that Parse tells the parser to expect for station messages. A message typed kFamily
// + 1 is expected to be ignored even when it holds a larger rate.
constexpr std::uint16_t kFamily = 0x1c;

// Netlink messages as the kernel writes them: host byte order, everything 4-byte aligned,
// nested attributes marked as such.
class Reply {
public:
    // A generic netlink message; attributes follow until the next Message or Done.
    Reply& Message(std::uint16_t type, std::uint8_t command, std::uint32_t sequence = kSequence) {
        // Close runs first so the previous message gets its final length before this one starts.
        // m_message then records this header's offset, and the next Close writes nlmsg_len there,
        // which stays 0 until then.
        Close();
        m_message = m_bytes.size();
        nlmsghdr header{};
        header.nlmsg_type = type;
        header.nlmsg_flags = NLM_F_MULTI;
        header.nlmsg_seq = sequence;
        Append(&header, sizeof header);
        genlmsghdr generic{};
        generic.cmd = command;
        generic.version = 1;
        Append(&generic, sizeof generic);
        return *this;
    }
    // A done message has a fixed length, header plus a 4-byte status, so m_message is not set and
    // Close leaves its length alone.
    Reply& Done(std::uint32_t sequence = kSequence) {
        Close();
        nlmsghdr header{};
        // With the standard 16-byte netlink header this is 20 bytes.
        header.nlmsg_len = NLMSG_HDRLEN + 4;
        header.nlmsg_type = NLMSG_DONE;
        header.nlmsg_flags = NLM_F_MULTI;
        header.nlmsg_seq = sequence;
        Append(&header, sizeof header);
        const std::int32_t status = 0;
        Append(&status, sizeof status);
        return *this;
    }
    // Unlike Message and Done, this carries no NLM_F_MULTI flag. Its length is fixed at header
    // plus nlmsgerr.
    Reply& Error(int error) {
        Close();
        nlmsghdr header{};
        header.nlmsg_len = NLMSG_HDRLEN + sizeof(nlmsgerr);
        header.nlmsg_type = NLMSG_ERROR;
        header.nlmsg_seq = kSequence;
        Append(&header, sizeof header);
        nlmsgerr body{};
        // Stored negated, so Error(19) writes -19.
        body.error = -error;
        Append(&body, sizeof body);
        return *this;
    }

    Reply& U32(std::uint16_t type, std::uint32_t value) { return Attribute(type, &value, 4); }
    Reply& U16(std::uint16_t type, std::uint16_t value) { return Attribute(type, &value, 2); }
    Reply& U8(std::uint16_t type, std::uint8_t value) { return Attribute(type, &value, 1); }
    Reply& U64(std::uint16_t type, std::uint64_t value) { return Attribute(type, &value, 8); }
    Reply& Flag(std::uint16_t type) { return Attribute(type, nullptr, 0); }
    // size() + 1 includes the terminating NUL that netlink string attributes carry.
    Reply& Text(std::uint16_t type, const std::string& text) {
        return Attribute(type, text.c_str(), text.size() + 1);
    }
    // nla_len counts header and payload but not padding; Pad then zero-fills to 4 bytes. For
    // example, U8 gives nla_len 5 but takes 8 bytes. Flag passes nullptr with size 0, so only the
    // 4-byte header is written.
    Reply& Attribute(std::uint16_t type, const void* data, std::size_t size) {
        nlattr header{static_cast<std::uint16_t>(NLA_HDRLEN + size), type};
        Append(&header, sizeof header);
        Append(data, size);
        Pad();
        return *this;
    }
    // m_open is a stack, so Begin calls may nest and each End patches the innermost one. The
    // length is written as 0 here and filled in by End.
    Reply& Begin(std::uint16_t type) {
        m_open.push_back(m_bytes.size());
        nlattr header{0, static_cast<std::uint16_t>(type | NLA_F_NESTED)};
        Append(&header, sizeof header);
        return *this;
    }
    // The length covers the nested header and every child up to now, children's padding included.
    // No Pad is needed because each child is already padded. The memcpy writes the first two bytes
    // of nlattr, which hold nla_len.
    Reply& End() {
        const std::size_t start = m_open.back();
        m_open.pop_back();
        const auto length = static_cast<std::uint16_t>(m_bytes.size() - start);
        std::memcpy(m_bytes.data() + start, &length, sizeof length);
        return *this;
    }

    // A station as a client's interface lists the access point it is associated with.
    Reply& Station(std::uint32_t index,
                   const std::vector<std::pair<std::uint16_t, std::uint32_t>>& txRate,
                   bool withRxRate = true) {
        // Builds a full station message with interface index, MAC, generation and several
        // station-info siblings. The parser has to pick TX_BITRATE out from among them rather than
        // take the first nested record.
        Message(kFamily, NL80211_CMD_NEW_STATION);
        U32(NL80211_ATTR_IFINDEX, index);
        const unsigned char mac[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
        Attribute(NL80211_ATTR_MAC, mac, sizeof mac);
        U32(NL80211_ATTR_GENERATION, 3);
        Begin(NL80211_ATTR_STA_INFO);
        U32(NL80211_STA_INFO_INACTIVE_TIME, 120);
        U64(NL80211_STA_INFO_RX_BYTES64, 123456789);
        // A negative signal level is stored as its 8-bit two's-complement byte.
        U8(NL80211_STA_INFO_SIGNAL, static_cast<std::uint8_t>(-52));
        if (withRxRate) {
            // The receive rate comes first and must not be taken for the transmit rate.
            Begin(NL80211_STA_INFO_RX_BITRATE).U32(NL80211_RATE_INFO_BITRATE32, 11).End();
        }
        if (!txRate.empty()) {
            Begin(NL80211_STA_INFO_TX_BITRATE);
            for (const auto& [type, value] : txRate) {
                // Each rate attribute is written at a fixed width: BITRATE 16 bits, MCS 8 bits,
                // SHORT_GI a bare flag, and any other type 32 bits.
                if (type == NL80211_RATE_INFO_BITRATE) {
                    U16(type, static_cast<std::uint16_t>(value));
                } else if (type == NL80211_RATE_INFO_MCS) {
                    U8(type, static_cast<std::uint8_t>(value));
                } else if (type == NL80211_RATE_INFO_SHORT_GI) {
                    Flag(type);
                } else {
                    U32(type, value);
                }
            }
            End();
        }
        U32(NL80211_STA_INFO_CONNECTED_TIME, 3600);
        // Closes STA_INFO. The message length itself is patched by the next Close.
        End();
        return *this;
    }

    // Closes the open message first so its length is final, then returns the buffer by value, so
    // the builder can still be appended to afterwards.
    std::vector<unsigned char> Bytes() {
        Close();
        return m_bytes;
    }
    // The offsets at which messages end.
    std::vector<std::size_t> Boundaries() {
        Close();
        return m_ends;
    }

private:
    void Append(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m_bytes.insert(m_bytes.end(), bytes, bytes + size);
    }
    // NLMSG_ALIGN rounds the whole buffer up to a multiple of 4. This aligns the attribute too,
    // because every message starts aligned.
    void Pad() { m_bytes.resize(NLMSG_ALIGN(m_bytes.size()), 0); }
    // nlmsg_len becomes every byte since the header: the netlink and generic headers plus all
    // attributes.
    void Close() {
        if (m_message != kNone) {
            const auto length = static_cast<std::uint32_t>(m_bytes.size() - m_message);
            std::memcpy(m_bytes.data() + m_message, &length, sizeof length);
            m_message = kNone;
        }
        // The check keeps one entry per end when Close runs twice with nothing appended in
        // between, as when Bytes is followed by Boundaries.
        if (!m_bytes.empty() && (m_ends.empty() || m_ends.back() != m_bytes.size())) {
            m_ends.push_back(m_bytes.size());
        }
    }
    // Sentinel meaning no message is waiting for its length to be patched.
    static constexpr std::size_t kNone = ~std::size_t{0};
    std::vector<unsigned char> m_bytes;
    std::vector<std::size_t> m_open;
    std::vector<std::size_t> m_ends;
    std::size_t m_message = kNone;
};

struct Parsed {
    DumpChunk chunk;
    // The rate is in the 100 kb/s units that the cases below use.
    std::uint32_t rate;
};

// Parses a copy of exactly these bytes, so that a read past them is caught by the sanitizers.
Parsed Parse(const std::vector<unsigned char>& bytes, std::size_t size) {
    // Copies only the first size bytes, so a truncated prefix really ends where the test says.
    const std::vector<unsigned char> exact(bytes.begin(),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(size));
    // Starts at 0, so any case expecting 0 fails if the parser writes a non-zero rate.
    std::uint32_t rate = 0;
    const DumpChunk chunk = ParseStationDump(exact.data(), exact.size(), kSequence, kFamily, &rate);
    return {chunk, rate};
}

Parsed Parse(Reply& reply) {
    const std::vector<unsigned char> bytes = reply.Bytes();
    return Parse(bytes, bytes.size());
}

TEST(StationDump, TakesTheTransmitBitrateOfTheAssociatedStation) {
    using Rate = std::vector<std::pair<std::uint16_t, std::uint32_t>>;
    struct Case {
        const char* what;
        Rate rate;
        std::uint32_t units;  // of 100 kb/s
    };
    // Rates are in 100 kb/s units, so 8667 means 866.7 Mb/s. The 32-bit figure wins over the
    // 16-bit one in either order, which is why 1 loses to 1300. The 16-bit figure is used only
    // when it is the sole bitrate. A record without a bitrate, or no record at all, gives 0.
    const Case cases[] = {
        {"both widths, with the MCS and guard interval around them",
         {{NL80211_RATE_INFO_MCS, 9},
          {NL80211_RATE_INFO_BITRATE32, 8667},
          {NL80211_RATE_INFO_BITRATE, 8667},
          {NL80211_RATE_INFO_SHORT_GI, 0}},
         8667},
        {"32-bit only, beyond what 16 bits hold", {{NL80211_RATE_INFO_BITRATE32, 96078}}, 96078},
        {"16-bit only, as older kernels send it", {{NL80211_RATE_INFO_BITRATE, 540}}, 540},
        {"16-bit before 32-bit",
         {{NL80211_RATE_INFO_BITRATE, 1}, {NL80211_RATE_INFO_BITRATE32, 1300}},
         1300},
        {"a rate record without a bitrate", {{NL80211_RATE_INFO_MCS, 7}}, 0},
        {"no transmit rate at all", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Reply reply;
        // Done follows the station, so the chunk must be Done rather than More.
        reply.Station(3, c.rate).Done();
        const Parsed parsed = Parse(reply);
        EXPECT_EQ(parsed.chunk, DumpChunk::Done);
        EXPECT_EQ(parsed.rate, c.units);
    }
}

TEST(StationDump, NoStationAnErrorAndOtherMessages) {
    Reply none;
    none.Done();
    EXPECT_EQ(Parse(none).chunk, DumpChunk::Done);
    // Each Parse call takes a fresh Bytes copy, so parsing twice sees the same input.
    EXPECT_EQ(Parse(none).rate, 0u);

    Reply refused;
    refused.Error(19);  // ENODEV: not a wireless interface
    // An error reply gives Refused rather than Failed, and no rate.
    EXPECT_EQ(Parse(refused).chunk, DumpChunk::Refused);
    EXPECT_EQ(Parse(refused).rate, 0u);

    // An access point lists its clients: the fastest one counts. Messages of another dump, or
    // of another family, are not this dump's.
    Reply several;
    // Stations at 650, 2400 and 1200 give the maximum, 2400. In between, a message at sequence
    // kSequence + 1 and one of type kFamily + 1 carry 99999 and 99998, which must not count. No
    // Done ends the dump, so the chunk is More.
    several.Station(3, {{NL80211_RATE_INFO_BITRATE32, 650}})
        .Station(3, {{NL80211_RATE_INFO_BITRATE32, 2400}})
        .Message(kFamily, NL80211_CMD_NEW_STATION, kSequence + 1)
        .Begin(NL80211_ATTR_STA_INFO)
        .Begin(NL80211_STA_INFO_TX_BITRATE)
        .U32(NL80211_RATE_INFO_BITRATE32, 99999)
        .End()
        .End()
        .Message(kFamily + 1, NL80211_CMD_NEW_STATION)
        .Begin(NL80211_ATTR_STA_INFO)
        .Begin(NL80211_STA_INFO_TX_BITRATE)
        .U32(NL80211_RATE_INFO_BITRATE32, 99998)
        .End()
        .End()
        .Station(3, {{NL80211_RATE_INFO_BITRATE32, 1200}});
    const Parsed more = Parse(several);
    EXPECT_EQ(more.chunk, DumpChunk::More);
    EXPECT_EQ(more.rate, 2400u);
}

TEST(StationDump, TruncatedRepliesNeverReadPastTheirEnd) {
    Reply reply;
    reply.Station(3, {{NL80211_RATE_INFO_BITRATE32, 8667}, {NL80211_RATE_INFO_BITRATE, 8667}})
        .Station(3, {{NL80211_RATE_INFO_BITRATE32, 1300}})
        .Done();
    const std::vector<unsigned char> bytes = reply.Bytes();
    const std::vector<std::size_t> ends = reply.Boundaries();
    // Every prefix shorter than the full reply is tried. The full reply ends in Done and is
    // covered by the first test.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        const Parsed parsed = Parse(bytes, size);
        // Size 0 counts as a boundary even though Boundaries never lists it, because Close records
        // only non-empty buffers.
        const bool boundary = size == 0 || std::find(ends.begin(), ends.end(), size) != ends.end();
        if (boundary) {
            // Whole messages so far: what they tell, and more to come.
            EXPECT_EQ(parsed.chunk, DumpChunk::More);
        } else {
            // Any cut inside a message must fail. Sanitizers catch any read beyond the exact copy.
            EXPECT_EQ(parsed.chunk, DumpChunk::Failed);
        }
    }
}

TEST(StationDump, MalformedAttributesGiveNoRate) {
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        // A nested rate record claiming more than its station record holds.
        Reply r;
        r.Message(kFamily, NL80211_CMD_NEW_STATION)
            .Begin(NL80211_ATTR_STA_INFO)
            .Begin(NL80211_STA_INFO_TX_BITRATE)
            .U32(NL80211_RATE_INFO_BITRATE32, 8667)
            .End()
            .End();
        std::vector<unsigned char> bytes = r.Bytes();
        // The rate record's length sits after the message, generic and station headers.
        const std::size_t rateHeader = NLMSG_HDRLEN + GENL_HDRLEN + NLA_HDRLEN;
        // 200 is far more than the station record around it holds.
        const std::uint16_t tooLong = 200;
        std::memcpy(bytes.data() + rateHeader, &tooLong, 2);
        cases.push_back({"a nested length beyond its parent", bytes});
    }
    {
        Reply r;
        r.Message(kFamily, NL80211_CMD_NEW_STATION)
            .Begin(NL80211_ATTR_STA_INFO)
            .Begin(NL80211_STA_INFO_TX_BITRATE)
            .U32(NL80211_RATE_INFO_BITRATE32, 8667)
            .End()
            .End();
        std::vector<unsigned char> bytes = r.Bytes();
        const std::size_t rateHeader = NLMSG_HDRLEN + GENL_HDRLEN + NLA_HDRLEN;
        // 2 is below the 4-byte attribute header, so no valid attribute can have it.
        const std::uint16_t tooShort = 2;  // less than an attribute header
        std::memcpy(bytes.data() + rateHeader, &tooShort, 2);
        cases.push_back({"a nested length below a header", bytes});
    }
    {
        // A message too short for its generic header.
        std::vector<unsigned char> bytes(NLMSG_HDRLEN, 0);
        nlmsghdr header{};
        header.nlmsg_len = NLMSG_HDRLEN;
        header.nlmsg_type = kFamily;
        header.nlmsg_seq = kSequence;
        std::memcpy(bytes.data(), &header, sizeof header);
        cases.push_back({"no generic header", bytes});
    }
    {
        // A message claiming more than the datagram holds, and one claiming less than its own
        // header.
        Reply r;
        r.Station(3, {{NL80211_RATE_INFO_BITRATE32, 8667}});
        std::vector<unsigned char> longer = r.Bytes();
        // Claims 4 bytes more than the buffer holds.
        const std::uint32_t claimed = static_cast<std::uint32_t>(longer.size() + 4);
        std::memcpy(longer.data(), &claimed, 4);
        cases.push_back({"a message longer than the datagram", longer});
        std::vector<unsigned char> shorter = r.Bytes();
        // 8 is below the 16-byte netlink header.
        const std::uint32_t tiny = 8;
        std::memcpy(shorter.data(), &tiny, 4);
        cases.push_back({"a message shorter than its header", shorter});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Parsed parsed = Parse(c.bytes, c.bytes.size());
        // Every malformed case must fail the whole chunk and leave the rate at 0.
        EXPECT_EQ(parsed.chunk, DumpChunk::Failed);
        EXPECT_EQ(parsed.rate, 0u);
    }

    // Figures of the wrong width are not rates.
    Reply narrow;
    // BITRATE32 is given only 2 bytes and BITRATE only 1. The dump still ends Done, but neither
    // figure may be taken as a rate.
    narrow.Message(kFamily, NL80211_CMD_NEW_STATION)
        .Begin(NL80211_ATTR_STA_INFO)
        .Begin(NL80211_STA_INFO_TX_BITRATE)
        .U16(NL80211_RATE_INFO_BITRATE32, 8667)
        .U8(NL80211_RATE_INFO_BITRATE, 54)
        .End()
        .End()
        .Done();
    EXPECT_EQ(Parse(narrow).chunk, DumpChunk::Done);
    EXPECT_EQ(Parse(narrow).rate, 0u);
}

TEST(FamilyReply, GivesTheWirelessFamilysNumber) {
    Reply reply;
    // The family number sits among name, version, header-size and nested multicast-group
    // attributes, so the parser must pick CTRL_ATTR_FAMILY_ID out of them.
    reply.Message(GENL_ID_CTRL, CTRL_CMD_NEWFAMILY)
        .Text(CTRL_ATTR_FAMILY_NAME, NL80211_GENL_NAME)
        .U16(CTRL_ATTR_FAMILY_ID, kFamily)
        .U32(CTRL_ATTR_VERSION, 1)
        .U32(CTRL_ATTR_HDRSIZE, 0)
        .Begin(CTRL_ATTR_MCAST_GROUPS)
        .Begin(1)
        .Text(CTRL_ATTR_MCAST_GRP_NAME, "config")
        .U32(CTRL_ATTR_MCAST_GRP_ID, 5)
        .End()
        .End();
    const std::vector<unsigned char> bytes = reply.Bytes();
    std::uint16_t family = 0;
    EXPECT_EQ(ParseFamilyReply(bytes.data(), bytes.size(), kSequence, &family), DumpChunk::Done);
    EXPECT_EQ(family, kFamily);

    // A kernel without the wireless layer: no such family.
    Reply missing;
    missing.Error(2);  // ENOENT
    const std::vector<unsigned char> error = missing.Bytes();
    family = 0;
    // An error reply gives Refused, and the family stays at the 0 the test set.
    EXPECT_EQ(ParseFamilyReply(error.data(), error.size(), kSequence, &family), DumpChunk::Refused);
    EXPECT_EQ(family, 0u);

    // Every non-empty prefix short of the whole reply must fail. No Done is appended here, so the
    // full reply alone gives Done.
    for (std::size_t size = 1; size < bytes.size(); ++size) {
        const std::vector<unsigned char> cut(bytes.begin(),
                                             bytes.begin() + static_cast<std::ptrdiff_t>(size));
        family = 0;
        EXPECT_EQ(ParseFamilyReply(cut.data(), cut.size(), kSequence, &family), DumpChunk::Failed)
            << size;
    }
}

TEST(WirelessRate, IsBitsPerSecondSaturatedAt32Bits) {
    using win::iphelper::WirelessRateInBits;
    EXPECT_EQ(WirelessRateInBits(0), 0u);
    // Each unit is 100 kb/s, so the input is multiplied by 100,000: 540 gives 54,000,000.
    EXPECT_EQ(WirelessRateInBits(10), 1'000'000u);
    EXPECT_EQ(WirelessRateInBits(540), 54'000'000u);
    EXPECT_EQ(WirelessRateInBits(8667), 866'700'000u);
    EXPECT_EQ(WirelessRateInBits(42949), 4'294'900'000u);
    // 42950 × 100,000 = 4,295,000,000 exceeds 4,294,967,295, so the result saturates at the 32-bit
    // maximum instead of wrapping.
    EXPECT_EQ(WirelessRateInBits(42950), 4294967295u);
    EXPECT_EQ(WirelessRateInBits(0xFFFFFFFFu), 4294967295u);
}

TEST(WirelessRate, ALinkThatIsNotWirelessHasNone) {
    // This kernel either has no wireless layer or says the loopback interface is none of its.
    win::iphelper::WirelessRateSocket socket;
    // if_nametoindex gives 0 when no "lo" exists; either way the expected rate is 0.
    EXPECT_EQ(socket.TransmitRate(static_cast<int>(::if_nametoindex("lo"))), 0u);
    // 0 and -1 are not valid interface indexes and must also give 0 rather than an error.
    EXPECT_EQ(socket.TransmitRate(0), 0u);
    EXPECT_EQ(socket.TransmitRate(-1), 0u);
}

TEST(PseudoDevices, AreTheShapingHelpersAndTheTunnelModulesFallbacks) {
    using win::iphelper::IsPseudoDevice;
    struct Case {
        const char* name;
        const char* kind;
        bool pseudo;
    };
    // For the tunnel kinds only the exact fallback name counts: sit1 and gre-office do not. With
    // kind ifb any name counts, as with shaper. With an empty kind, sit0 still counts but ifb0
    // does not.
    const Case cases[] = {
        {"ifb0", "ifb", true},
        {"shaper", "ifb", true},
        {"sit0", "sit", true},
        {"tunl0", "ipip", true},
        {"gre0", "gre", true},
        {"gretap0", "gretap", true},
        {"erspan0", "erspan", true},
        {"ip6tnl0", "ip6tnl", true},
        {"ip6gre0", "ip6gre", true},
        {"ip_vti0", "vti", true},
        {"ip6_vti0", "vti6", true},
        {"sit0", "", true},
        // A user's own links, whatever they are called.
        {"gre0", "veth", false},
        {"sit1", "sit", false},
        {"gre-office", "gre", false},
        {"eth0", "", false},
        {"wlan0", "", false},
        {"ifb0", "", false},
        {"tun0", "tun", false},
        {"br0", "bridge", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsPseudoDevice(c.name, c.kind), c.pseudo) << c.name << " (" << c.kind << ")";
    }
}

}  // namespace
