// The process's interface table: rows built from the kernel's link dump, one per interface name,
// kept in the positions they were first given, with the nominal speeds and descriptions the
// drivers, the wireless layer and the device manager tell.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/iphlpapi/devicefacts.h"
#include "platform/iphlpapi/ethtoolsocket.h"
#include "platform/iphlpapi/iphlpapi.h"
#include "platform/iphlpapi/netlinklinks.h"
#include "platform/iphlpapi/wirelessrate.h"

namespace win::iphelper {

class InterfaceTable {
public:
    // GetIfTable and GetNumberOfInterfaces: each call refreshes the rows from the kernel.
    DWORD GetTable(MIB_IFTABLE* table, ULONG* size);
    DWORD GetCount(DWORD* count);

private:
    using Clock = std::chrono::steady_clock;

    // The row's counters, in the order SetCounters fills them.
    static constexpr std::size_t kCounterCount = 11;

    struct Entry {
        MIB_IFROW row{};
        std::string name;
        std::string kind;
        int index = 0;
        unsigned flags = 0;
        unsigned operState = 0;
        std::uint32_t carrierChanges = 0;
        int lowerIndex = 0;
        int masterIndex = 0;
        bool wireless = false;
        // What the driver tells of the speed, in bits per second, 0 for nothing; read again
        // when the link changes and otherwise now and again.
        std::uint32_t driverSpeed = 0;
        bool speedDue = true;
        Clock::time_point speedRead{};
        // Added to the kernel's counters (modulo 2^32), so that the counters of an interface
        // that was re-created go on from where the row's stood.
        std::array<DWORD, kCounterCount> offsets{};
        bool present = false;
        bool seen = false;
    };

    // False when the kernel could not be asked and there are no rows from an earlier call.
    bool Refresh();
    // The counters alone, while no link has changed; false when that is not enough.
    bool RefreshCounters();
    void RefreshLinks();
    // The speed of every row there is, from the drivers, the wireless layer, the devices a link
    // stands on, or the default for a link that is up.
    void RefreshSpeeds(Clock::time_point now);
    std::uint32_t ResolveSpeed(std::size_t position, int depth);
    Entry* Find(int index);
    Entry* FindByName(const std::string& name, int index);
    void Update(Entry& entry, const LinkRecord& link, bool isNew);
    void Identify(Entry& entry, const LinkRecord& link);
    void SetCounters(Entry& entry, const LinkCounters& counters);
    bool Hidden(int index) const;

    std::mutex m_mutex;
    LinkSocket m_links;
    EthtoolSocket m_ethtool;
    WirelessRateSocket m_wireless;
    DeviceFactsSource m_devices;
    std::vector<LinkRecord> m_dump;
    std::vector<IndexedCounters> m_counters;
    std::vector<Entry> m_entries;
    std::vector<std::size_t> m_newLinks;
    std::vector<int> m_hidden;  // indexes of the pseudo-devices of the last link dump
    std::unordered_map<int, std::size_t> m_positions;  // present rows by index
    std::vector<std::uint32_t> m_resolved;
    std::vector<std::uint8_t> m_resolving;
    std::size_t m_hint = 0;
    bool m_filled = false;
    bool m_countersDump = true;  // whether the kernel offers the counters alone
};

// The one table of the process, made on first use and never destroyed.
InterfaceTable& ProcessInterfaceTable();

}  // namespace win::iphelper
