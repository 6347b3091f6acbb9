#include "settings/settings.h"

#include <utility>

#include "platform/profile/profile.h"

namespace {

// The integer keys in the order they are read and written; "idleseconds" and "logfile" have
// their own places in the order (after "portresolve" and at the end).
struct IntKey {
    const char* section;
    const char* key;
    std::int32_t defaultValue;
    std::int32_t CSettings::*field;
};

constexpr IntKey kMainKeys[] = {
    {"main", "alwaysontop", 0, &CSettings::m_alwaysOnTop},
    {"main", "nsresolve", 0, &CSettings::m_nsResolve},
    {"main", "portresolve", 0, &CSettings::m_portResolve},
};

constexpr IntKey kOtherKeys[] = {
    {"filters", "filtertcp", 0, &CSettings::m_filterTcp},
    {"filters", "filterudp", 0, &CSettings::m_filterUdp},
    {"filters", "filtericmp", 0, &CSettings::m_filterIcmp},
    {"mainwindow", "status", -1, &CSettings::m_status},
    {"mainwindow", "top", -1, &CSettings::m_top},
    {"mainwindow", "bottom", -1, &CSettings::m_bottom},
    {"mainwindow", "left", -1, &CSettings::m_left},
    {"mainwindow", "right", -1, &CSettings::m_right},
    {"list", "srcaddr", 120, &CSettings::m_srcAddr},
    {"list", "destaddr", 120, &CSettings::m_destAddr},
    {"list", "srcport", 80, &CSettings::m_srcPort},
    {"list", "destport", 80, &CSettings::m_destPort},
    {"list", "proto", 50, &CSettings::m_proto},
    {"list", "traffic", 100, &CSettings::m_traffic},
    {"list", "bs", 80, &CSettings::m_bs},
    {"list", "abs", 80, &CSettings::m_abs},
    {"log", "uselogfile", 0, &CSettings::m_useLogFile},
    {"log", "autodelete", 0, &CSettings::m_autoDelete},
    {"log", "mbdelete", 1, &CSettings::m_mbDelete},
    {"log", "logtype", 0, &CSettings::m_logType},
};

constexpr std::uint32_t kIdleSecondsDefault = 10;

}  // namespace

CSettings::CSettings() {
    Read();
}

CSettings::CSettings(std::string fileName) : CIniFile(std::move(fileName)) {
    Read();
}

CSettings::~CSettings() {
    Write();
}

void CSettings::Read() {
    for (const IntKey& k : kMainKeys) {
        this->*k.field = ReadInt(k.section, k.key, k.defaultValue);
    }
    // Held in milliseconds; the product wraps as 32-bit unsigned arithmetic does.
    m_idleMilliseconds = ReadUnsigned("main", "idleseconds", kIdleSecondsDefault) * 1000u;
    for (const IntKey& k : kOtherKeys) {
        this->*k.field = ReadInt(k.section, k.key, k.defaultValue);
    }
    m_logFile = ReadString("log", "logfile", "");

    if (m_mbDelete < 1 || m_mbDelete > 999) {
        m_mbDelete = 1;
    }
    if (m_logType < 0 || m_logType > 6) {
        m_logType = 0;
    }
}

void CSettings::Write() const {
    // One change of the file: a crash or a second copy ending at the same moment leaves the
    // file as it was or as it is written here, never half of it.
    const win::ProfileWriteGroup group(m_fileName.c_str());
    for (const IntKey& k : kMainKeys) {
        WriteInt(k.section, k.key, this->*k.field);
    }
    WriteUnsigned("main", "idleseconds", m_idleMilliseconds / 1000u);
    for (const IntKey& k : kOtherKeys) {
        WriteInt(k.section, k.key, this->*k.field);
    }
    WriteString("log", "logfile", m_logFile);
}
