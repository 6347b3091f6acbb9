// The monitor settings: twenty-five values read from the settings file when the object is made
// and all written back, normalised, when it ends.
#pragma once

#include <cstdint>
#include <string>

#include "settings/inifile.h"

class CSettings : public CIniFile {
public:
    // Reads every value from the file named after the running executable.
    CSettings();
    // Reads every value from the given file; for tests and tools.
    explicit CSettings(std::string fileName);
    // Writes every value back, in one atomic change of the file. Nothing is reported when the
    // file cannot be written.
    ~CSettings() override;

    // [main]
    std::int32_t m_alwaysOnTop = 0;
    std::int32_t m_nsResolve = 0;
    std::int32_t m_portResolve = 0;
    std::uint32_t m_idleMilliseconds = 10000;
    // [filters]
    std::int32_t m_filterUdp = 0;
    std::int32_t m_filterTcp = 0;
    std::int32_t m_filterIcmp = 0;
    // [mainwindow]
    std::int32_t m_status = -1;
    std::int32_t m_top = -1;
    std::int32_t m_bottom = -1;
    std::int32_t m_left = -1;
    std::int32_t m_right = -1;
    // [list]: column widths
    std::int32_t m_srcAddr = 120;
    std::int32_t m_destAddr = 120;
    std::int32_t m_srcPort = 80;
    std::int32_t m_destPort = 80;
    std::int32_t m_proto = 50;
    std::int32_t m_traffic = 100;
    std::int32_t m_bs = 80;
    std::int32_t m_abs = 80;
    // [log]
    std::int32_t m_useLogFile = 0;
    std::int32_t m_autoDelete = 0;
    std::int32_t m_mbDelete = 1;
    std::int32_t m_logType = 0;
    std::string m_logFile;

private:
    void Read();
    void Write() const;
};

// The process's monitor settings, made during static initialisation after theServices.
extern CSettings theSettings;
