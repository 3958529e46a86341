#pragma once

#include <windows.h>

#include <string>

#include "foundation/system_win.h"
#include "launcher/command_line.h"

class CLogImplW;

// The launcher's controller. Only what the entry point drives is declared here; the
// controller's own work (configuration, run modes, wizard, downloads) fills it in.
class CLogic {
public:
    static const int rcNone = ::rcNone;
    static const int rcUninstall = ::rcUninstall;
    static const int rcUninstallFrom = ::rcUninstallFrom;
    static const int rcUninstallGuest = ::rcUninstallGuest;
    static const int rcDownload = ::rcDownload;
    static const int rcCrc = ::rcCrc;
    static const int rcSetLongName = ::rcSetLongName;

    CLogic();
    ~CLogic();

    CLogic(const CLogic&) = delete;
    CLogic& operator=(const CLogic&) = delete;

    // Loads the launcher configuration and the theme's skin description.
    bool preinit();
    // "log/logLauncher/@enable" of the configuration.
    bool IsLauncherLogEnabled() const { return m_logLauncher; }

    bool init(int rc, std::wstring argument);
    bool run();
    void uninit();

    COSInfo m_osInfo;
    CLogImplW* m_pLog = nullptr;
    HANDLE m_hUninstallMutex = nullptr;
    std::wstring m_uninstallPath;
    bool m_fastUpdate = false;
    bool m_runByClientCritical = false;
    bool m_restart = false;
    bool m_runByClient = false;
    bool m_automatic = false;

private:
    bool m_logLauncher = false;
};

// The "/crc" start command: writes the running launcher's image CRC to crc.txt.
bool WriteCrcFile();
