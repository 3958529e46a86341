// What the program's entry hands to the controller before init: the command line's switches,
// the log, the system description and the machine-wide uninstall mutex.
#include <windows.h>

#include "launcher/logic/logic.h"

namespace {

// The "Global\\" prefix makes the name visible in all sessions, so uninstallers of different
// logged-on users meet at the same mutex.
const char kUninstallMutexName[] = "Global\\{420B48D2-AC21-4ec6-8295-BB0C8D8BD72C}";

bool IsUninstallMode(int rc)
{
    return rc == rcUninstall || rc == rcUninstallFrom || rc == rcUninstallGuest;
}

} // namespace

void CLogic::SetStartSwitches(const std::wstring& uninstallPath, bool fast, bool runByClient,
                              bool runByClientCritical, bool restart, bool automatic)
{
    m_strUninstallPath = uninstallPath;
    m_bFast = fast;
    if (fast)
        Log(L"Use fast update mode");
    m_bRunByClientCritical = runByClientCritical;
    m_bRestart = restart;
    // The critical switch implies the plain one, so code that tests m_bRunByClient covers both.
    m_bRunByClient = runByClient || runByClientCritical;
    m_bAutomatic = automatic;
}

void CLogic::SetLog(CLogImplW* log)
{
    m_pLog = log;
}

std::wstring CLogic::QueryOsDescription()
{
    m_osInfo.Query();
    return m_osInfo.Description();
}

// When the open succeeds, the handle stays in m_hUninstallMutex, and HoldUninstallMutex then
// creates nothing.
bool CLogic::IsOtherUninstallerRunning(int rc)
{
    if (rc != rcUninstall)
        return false;
    m_hUninstallMutex = ::OpenMutexA(MUTEX_ALL_ACCESS, FALSE, kUninstallMutexName);
    return m_hUninstallMutex != nullptr;
}

// TRUE asks for ownership by the calling thread. Windows lets only the owner release a mutex, so
// ReleaseUninstallMutex belongs on the same thread.
void CLogic::HoldUninstallMutex(int rc)
{
    if (IsUninstallMode(rc) && !m_hUninstallMutex)
        m_hUninstallMutex = ::CreateMutexA(nullptr, TRUE, kUninstallMutexName);
}

void CLogic::ReleaseUninstallMutex()
{
    if (!m_hUninstallMutex)
        return;
    ::ReleaseMutex(m_hUninstallMutex);
    ::CloseHandle(m_hUninstallMutex);
    // Cleared so that a second call does nothing.
    m_hUninstallMutex = nullptr;
}
