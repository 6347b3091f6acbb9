#include "platform/iphlpapi/iftable.h"

#include <linux/if.h>
#include <linux/if_arp.h>
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <string_view>

#include "platform/base/unicode.h"
#include "platform/iphlpapi/iphelper.h"
#include "platform/iphlpapi/linkdescription.h"
#include "platform/iphlpapi/pseudodevices.h"

namespace win::iphelper {

namespace {

// How long a nominal speed is trusted while the link shows no change of state.
constexpr auto kSpeedLifetime = std::chrono::seconds(10);

// The speed of a link that is up and whose speed nothing tells: a common wired speed, so that
// the meter's scale means something for virtual machines' links, tunnels and the like.
constexpr std::uint32_t kDefaultSpeed = 1'000'000'000;

// Links stacked on one lower device, whose speed is theirs, and links that aggregate their
// ports: a bridge is as fast as its fastest port, a bond as all its members together.
constexpr std::string_view kStackedKinds[] = {"vlan", "macvlan", "macvtap", "ipvlan", "ipvtap"};
constexpr std::string_view kBridgeKinds[] = {"bridge"};
constexpr std::string_view kBondKinds[] = {"bond", "team"};
// How deep links may be stacked on each other (a VLAN on a bond of ...).
constexpr int kMaxStacking = 8;

template <std::size_t N>
bool OneOf(const std::string& kind, const std::string_view (&kinds)[N]) {
    return std::find(std::begin(kinds), std::end(kinds), kind) != std::end(kinds);
}

DWORD Low32(std::uint64_t counter) {
    return static_cast<DWORD>(counter & 0xFFFFFFFFu);
}

DWORD InterfaceType(unsigned hardwareType, unsigned flags, bool wireless) {
    if ((flags & IFF_LOOPBACK) != 0) {
        return MIB_IF_TYPE_LOOPBACK;
    }
    switch (hardwareType) {
        case ARPHRD_ETHER:
            return wireless ? IF_TYPE_IEEE80211 : MIB_IF_TYPE_ETHERNET;
        case ARPHRD_IEEE80211:
        case ARPHRD_IEEE80211_PRISM:
        case ARPHRD_IEEE80211_RADIOTAP:
            return IF_TYPE_IEEE80211;
        case ARPHRD_PPP:
            return MIB_IF_TYPE_PPP;
        case ARPHRD_TUNNEL:
        case ARPHRD_TUNNEL6:
        case ARPHRD_SIT:
        case ARPHRD_IPGRE:
        case ARPHRD_IP6GRE:
        case ARPHRD_NONE:  // tun devices and other layer-3 tunnels
            return IF_TYPE_TUNNEL;
        default:
            return MIB_IF_TYPE_OTHER;
    }
}

DWORD OperStatus(unsigned operState, unsigned flags) {
    if ((flags & IFF_UP) == 0) {
        return MIB_IF_OPER_STATUS_NON_OPERATIONAL;
    }
    switch (operState) {
        case IF_OPER_UP:
            return MIB_IF_OPER_STATUS_OPERATIONAL;
        case IF_OPER_DORMANT:
            return MIB_IF_OPER_STATUS_CONNECTING;
        case IF_OPER_UNKNOWN:  // drivers that keep no state, such as loopback: trust the flags
            return (flags & IFF_RUNNING) != 0 ? MIB_IF_OPER_STATUS_OPERATIONAL
                                              : MIB_IF_OPER_STATUS_DISCONNECTED;
        default:
            return MIB_IF_OPER_STATUS_DISCONNECTED;
    }
}

// The time since boot in hundredths of a second, as dwLastChange counts it.
DWORD Uptime() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    const auto centiseconds = static_cast<std::uint64_t>(now.tv_sec) * 100 +
                              static_cast<std::uint64_t>(now.tv_nsec / 10'000'000);
    return Low32(centiseconds);
}

void FillCounters(MIB_IFROW& row, const LinkCounters& counters) {
    row.dwInOctets = Low32(counters.rxBytes);
    row.dwInUcastPkts =
        Low32(counters.rxPackets - std::min(counters.multicast, counters.rxPackets));
    row.dwInNUcastPkts = Low32(counters.multicast);
    row.dwInDiscards = Low32(counters.rxDropped);
    row.dwInErrors = Low32(counters.rxErrors);
    row.dwInUnknownProtos = Low32(counters.rxNoHandler);
    row.dwOutOctets = Low32(counters.txBytes);
    // The kernel does not count sent multicast packets apart.
    row.dwOutUcastPkts = Low32(counters.txPackets);
    row.dwOutNUcastPkts = 0;
    row.dwOutDiscards = Low32(counters.txDropped);
    row.dwOutErrors = Low32(counters.txErrors);
}

// The counters FillCounters writes.
constexpr DWORD MIB_IFROW::*kCounterFields[] = {
    &MIB_IFROW::dwInOctets,    &MIB_IFROW::dwInUcastPkts,  &MIB_IFROW::dwInNUcastPkts,
    &MIB_IFROW::dwInDiscards,  &MIB_IFROW::dwInErrors,     &MIB_IFROW::dwInUnknownProtos,
    &MIB_IFROW::dwOutOctets,   &MIB_IFROW::dwOutUcastPkts, &MIB_IFROW::dwOutNUcastPkts,
    &MIB_IFROW::dwOutDiscards, &MIB_IFROW::dwOutErrors,
};

}  // namespace

DWORD InterfaceTable::GetTable(MIB_IFTABLE* table, ULONG* size) {
    if (size == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::lock_guard lock(m_mutex);
    if (!Refresh()) {
        return ERROR_NOT_SUPPORTED;
    }
    const std::size_t needed = offsetof(MIB_IFTABLE, table) + m_entries.size() * sizeof(MIB_IFROW);
    if (table == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(m_entries.size());
    // The rows run past the one the record declares: address them as bytes.
    auto* rows = reinterpret_cast<unsigned char*>(table) + offsetof(MIB_IFTABLE, table);
    for (const Entry& entry : m_entries) {
        std::memcpy(rows, &entry.row, sizeof(MIB_IFROW));
        rows += sizeof(MIB_IFROW);
    }
    return ERROR_SUCCESS;
}

DWORD InterfaceTable::GetCount(DWORD* count) {
    if (count == nullptr) {
        return ERROR_INVALID_PARAMETER;
    }
    const std::lock_guard lock(m_mutex);
    if (!Refresh()) {
        return ERROR_NOT_SUPPORTED;
    }
    *count = static_cast<DWORD>(m_entries.size());
    return ERROR_SUCCESS;
}

bool InterfaceTable::Refresh() {
    const Clock::time_point now = Clock::now();
    // Between announcements of link changes only the counters move, and the kernel gives them
    // alone for a fraction of the cost of the whole link records.
    const bool changed = m_links.TakeChanges();
    if (m_filled && !changed && m_countersDump && RefreshCounters()) {
        RefreshSpeeds(now);
        return true;
    }
    if (!m_links.DumpLinks(m_dump)) {
        // Rows of an earlier call stay as they were: their counters simply do not move.
        return m_filled;
    }
    if (changed) {
        // A link's speed may follow another's (a macvlan's driver asks its lower device's):
        // after any change every speed is read again.
        for (Entry& entry : m_entries) {
            entry.speedDue = true;
        }
    }
    RefreshLinks();
    RefreshSpeeds(now);
    m_filled = true;
    return true;
}

bool InterfaceTable::RefreshCounters() {
    bool refused = false;
    if (!m_links.DumpCounters(m_counters, &refused)) {
        m_countersDump = !refused;
        return false;
    }
    // Every link there is must be a present row or a pseudo-device and the other way round,
    // else a change went unannounced.
    std::size_t present = 0;
    for (const Entry& entry : m_entries) {
        present += entry.present ? 1 : 0;
    }
    if (present + m_hidden.size() != m_counters.size()) {
        return false;
    }
    for (const IndexedCounters& link : m_counters) {
        if (Hidden(link.index)) {
            continue;
        }
        Entry* entry = Find(link.index);
        if (entry == nullptr) {
            return false;
        }
        SetCounters(*entry, link.counters);
    }
    return true;
}

void InterfaceTable::RefreshLinks() {
    for (Entry& entry : m_entries) {
        entry.seen = false;
    }
    m_hidden.clear();
    m_newLinks.clear();
    // A row belongs to an interface name: an interface takes the row of its name, whether that
    // is the interface of the last call, one that was re-created, or one that came back.
    std::vector<std::size_t> unnamed;
    for (std::size_t i = 0; i < m_dump.size(); ++i) {
        const LinkRecord& link = m_dump[i];
        if (IsPseudoDevice(link.name, link.kind)) {
            m_hidden.push_back(link.index);
        } else if (Entry* entry = FindByName(link.name, link.index)) {
            Update(*entry, link, false);
        } else {
            unnamed.push_back(i);
        }
    }
    // An interface that was renamed keeps its row; anything else is new.
    for (const std::size_t i : unnamed) {
        Entry* entry = Find(m_dump[i].index);
        if (entry != nullptr && !entry->seen) {
            Update(*entry, m_dump[i], false);
        } else {
            m_newLinks.push_back(i);
        }
    }
    // New interfaces go after the rows there are, among themselves by ascending index.
    std::sort(m_newLinks.begin(), m_newLinks.end(),
              [this](std::size_t a, std::size_t b) { return m_dump[a].index < m_dump[b].index; });
    for (const std::size_t i : m_newLinks) {
        Update(m_entries.emplace_back(), m_dump[i], true);
    }
    for (Entry& entry : m_entries) {
        if (entry.present && !entry.seen) {
            entry.present = false;
            entry.row.dwOperStatus = MIB_IF_OPER_STATUS_NON_OPERATIONAL;
            entry.row.dwLastChange = Uptime();
        }
    }
}

void InterfaceTable::RefreshSpeeds(Clock::time_point now) {
    m_positions.clear();
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        if (!entry.present) {
            continue;
        }
        m_positions[entry.index] = i;
        if ((entry.flags & IFF_LOOPBACK) != 0) {
            continue;
        }
        // A renegotiated link changes its carrier or state, so the speed is read again then,
        // and otherwise now and again.
        if (entry.speedDue || now - entry.speedRead >= kSpeedLifetime) {
            entry.driverSpeed = SpeedInBits(m_ethtool.SpeedMegabits(entry.name));
            entry.speedRead = now;
            entry.speedDue = false;
        }
    }
    m_resolved.assign(m_entries.size(), 0);
    m_resolving.assign(m_entries.size(), 0);
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].present) {
            m_entries[i].row.dwSpeed = ResolveSpeed(i, 0);
        }
    }
}

std::uint32_t InterfaceTable::ResolveSpeed(std::size_t position, int depth) {
    // 0: not yet, 1: being resolved (a loop of links), 2: done.
    if (m_resolving[position] != 0) {
        return m_resolved[position];
    }
    m_resolving[position] = 1;
    Entry& entry = m_entries[position];
    std::uint32_t speed = 0;
    if ((entry.flags & IFF_LOOPBACK) != 0) {
        m_resolving[position] = 2;
        return 0;
    }
    // A wireless link's rate changes with the radio conditions: it is asked at every refresh.
    if (entry.wireless && (entry.flags & IFF_UP) != 0) {
        speed = m_wireless.TransmitRate(entry.index);
    }
    if (speed == 0) {
        speed = entry.driverSpeed;
    }
    if (speed == 0 && depth < kMaxStacking) {
        if (OneOf(entry.kind, kStackedKinds)) {
            const auto lower = m_positions.find(entry.lowerIndex);
            if (entry.lowerIndex != 0 && lower != m_positions.end()) {
                speed = ResolveSpeed(lower->second, depth + 1);
            }
        } else if (OneOf(entry.kind, kBridgeKinds) || OneOf(entry.kind, kBondKinds)) {
            const bool bond = OneOf(entry.kind, kBondKinds);
            std::uint64_t total = 0;
            for (const auto& [index, port] : m_positions) {
                const Entry& member = m_entries[port];
                if (member.masterIndex != entry.index ||
                    member.row.dwOperStatus != MIB_IF_OPER_STATUS_OPERATIONAL) {
                    continue;
                }
                const std::uint64_t portSpeed = ResolveSpeed(port, depth + 1);
                total = bond ? total + portSpeed : std::max(total, portSpeed);
            }
            speed = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(total, std::numeric_limits<std::uint32_t>::max()));
        }
    }
    if (speed == 0 && entry.row.dwOperStatus == MIB_IF_OPER_STATUS_OPERATIONAL) {
        speed = kDefaultSpeed;
    }
    m_resolved[position] = speed;
    m_resolving[position] = 2;
    return speed;
}

InterfaceTable::Entry* InterfaceTable::Find(int index) {
    // The kernel lists the links in much the same order every time: try the row after the
    // last one found first.
    const std::size_t count = m_entries.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t position = (m_hint + step) % count;
        if (m_entries[position].present && m_entries[position].index == index) {
            m_hint = position + 1;
            return &m_entries[position];
        }
    }
    return nullptr;
}

InterfaceTable::Entry* InterfaceTable::FindByName(const std::string& name, int index) {
    Entry* found = nullptr;
    const std::size_t count = m_entries.size();
    for (std::size_t step = 0; step < count; ++step) {
        const std::size_t position = (m_hint + step) % count;
        Entry& entry = m_entries[position];
        if (entry.seen || entry.name != name) {
            continue;
        }
        // Of two rows of one name (one renamed away and back), the interface's own.
        if (found == nullptr || (entry.present && entry.index == index)) {
            found = &entry;
            m_hint = position + 1;
        }
        if (entry.present && entry.index == index) {
            break;
        }
    }
    return found;
}

bool InterfaceTable::Hidden(int index) const {
    return std::find(m_hidden.begin(), m_hidden.end(), index) != m_hidden.end();
}

void InterfaceTable::SetCounters(Entry& entry, const LinkCounters& counters) {
    static_assert(std::size(kCounterFields) == kCounterCount);
    FillCounters(entry.row, counters);
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        entry.row.*kCounterFields[i] += entry.offsets[i];
    }
}

void InterfaceTable::Update(Entry& entry, const LinkRecord& link, bool isNew) {
    MIB_IFROW& row = entry.row;
    // The same name on another link: the interface was re-created (or came back). Its counters
    // start again from 0 in the kernel; the row's go on from where they stood.
    const bool recreated = !isNew && entry.name == link.name && entry.index != link.index;
    if (!isNew && (recreated || !entry.present)) {
        MIB_IFROW fresh{};
        FillCounters(fresh, link.counters);
        for (std::size_t i = 0; i < kCounterCount; ++i) {
            entry.offsets[i] = row.*kCounterFields[i] - fresh.*kCounterFields[i];
        }
    }
    if (isNew || link.name != entry.name || link.index != entry.index) {
        entry.name = link.name;
        entry.index = link.index;
        Identify(entry, link);
    }
    entry.kind = link.kind;
    entry.lowerIndex = link.lowerIndex;
    entry.masterIndex = link.masterIndex;
    row.dwMtu = link.mtu;
    row.dwPhysAddrLen = static_cast<DWORD>(std::min(link.addressLength, sizeof row.bPhysAddr));
    std::memset(row.bPhysAddr, 0, sizeof row.bPhysAddr);
    std::memcpy(row.bPhysAddr, link.address.data(), row.dwPhysAddrLen);
    row.dwAdminStatus =
        (link.flags & IFF_UP) != 0 ? MIB_IF_ADMIN_STATUS_UP : MIB_IF_ADMIN_STATUS_DOWN;

    const DWORD status = OperStatus(link.operState, link.flags);
    if (!isNew && status != row.dwOperStatus) {
        row.dwLastChange = Uptime();
    }
    row.dwOperStatus = status;

    if (isNew || recreated || !entry.present || link.flags != entry.flags ||
        link.operState != entry.operState || link.carrierChanges != entry.carrierChanges) {
        entry.speedDue = true;
    }
    entry.flags = link.flags;
    entry.operState = link.operState;
    entry.carrierChanges = link.carrierChanges;

    SetCounters(entry, link.counters);
    entry.present = true;
    entry.seen = true;
}

void InterfaceTable::Identify(Entry& entry, const LinkRecord& link) {
    MIB_IFROW& row = entry.row;
    row.dwIndex = static_cast<DWORD>(link.index);

    const std::u16string name = text::ToUtf16(link.name);
    std::memset(row.wszName, 0, sizeof row.wszName);
    std::copy_n(name.begin(), std::min(name.size(), MAX_INTERFACE_NAME_LEN - 1), row.wszName);

    const bool loopback = (link.flags & IFF_LOOPBACK) != 0;
    DeviceFacts facts;
    std::string driver;
    if (!loopback) {
        facts = m_devices.Lookup(link.name, link.index, link.address.data(), link.addressLength);
        if (facts.model.empty()) {
            driver = m_ethtool.DriverName(link.name);
            if (driver.empty()) {
                driver = facts.driver;
            }
        }
    }
    entry.wireless = facts.wireless;
    row.dwType = InterfaceType(link.hardwareType, link.flags, facts.wireless);

    const std::string description =
        DescribeInterface({link.name, loopback, facts.model, driver, link.kind});
    std::memset(row.bDescr, 0, sizeof row.bDescr);
    std::memcpy(row.bDescr, description.data(), description.size());
    row.dwDescrLen = static_cast<DWORD>(description.size() + 1);
}

InterfaceTable& ProcessInterfaceTable() {
    // Never destroyed, so that a call from another static object's destructor still works.
    static InterfaceTable* const table = new InterfaceTable;
    return *table;
}

}  // namespace win::iphelper
