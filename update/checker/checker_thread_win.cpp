/*
 * Runs the checker core against a real window and the executable of the current process. Each Init
 * variant stores the window before handing the rest to the core, so results have a destination
 * once the check runs. The core then calls back into the overrides here for launcher facts and
 * reporting. Finish ends a check from outside.
 */
#include "update/checker/checker_thread_win.h"

#include <vector>

#include "foundation/file_system_win.h"
#include "foundation/system_win.h"
#include "update/data/image_crc.h"

CCheckerThread::~CCheckerThread()
{
    // Must happen here, not in a base destructor: a running check calls this class's overrides,
    // which are gone once this body ends.
    Finish(INFINITE);
}

void CCheckerThread::Init(const std::u16string& installFolder,
                          const std::u16string& launcherFileName, const std::string& language,
                          const std::string& newText, const std::string& previousText, HWND owner,
                          DownloadQueue* queue, bool loadAddPkg, bool mayDelete)
{
    m_owner = owner;
    CCheckerCore::Init(installFolder, launcherFileName, language, newText, previousText, queue,
                       loadAddPkg, mayDelete);
}

void CCheckerThread::InitFast(const std::u16string& installFolder,
                              const std::u16string& launcherFileName, const std::string& language,
                              const std::string& newText, const std::string& previousText,
                              HWND owner, DownloadQueue* queue)
{
    m_owner = owner;
    CCheckerCore::InitFast(installFolder, launcherFileName, language, newText, previousText, queue);
}

void CCheckerThread::InitAddPackages(const std::u16string& installFolder,
                                     const std::string& newText, HWND owner, DownloadQueue* queue,
                                     const std::set<std::u16string>& packs)
{
    m_owner = owner;
    CCheckerCore::InitAddPackages(installFolder, newText, queue, packs);
}

bool CCheckerThread::Finish(DWORD milliseconds)
{
    // The request goes first because a check waiting for its release wakes only on Release or
    // RequestStop.
    RequestStop();
    return Stop(milliseconds);
}

void CCheckerThread::PostResult(int result)
{
    // Posting returns at once, so the check never blocks on a window whose own thread may be
    // inside Finish.
    if (m_owner)
        PostMessageW(m_owner, eWindowsMessage_CheckFinished, 0, static_cast<LPARAM>(result));
}

std::string CCheckerThread::RunningLauncherVersion()
{
    return GetModuleVersionString(ExtendedLengthPath(GetModuleFilePath()));
}

int64_t CCheckerThread::RunningLauncherSize()
{
    const std::wstring path = ExtendedLengthPath(GetModuleFilePath());
    // Without write sharing, the open fails while another handle has write access, giving -1.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return -1;
    LARGE_INTEGER size;
    const bool ok = GetFileSizeEx(h, &size) != 0;
    CloseHandle(h);
    return ok ? size.QuadPart : -1;
}

uint32_t CCheckerThread::RunningLauncherCrc(uint32_t& crc)
{
    return GetLauncherImageCrc(nullptr, 0, crc);
}
