/*
 * Runs the removal on a worker thread and reports to the owner window by posted messages. Run
 * checks the folder, counts its entries, loads the application list and deletes the tree; the
 * deleter's callback turns the handled entries into percentages. Shortcuts and leftovers follow.
 * The result is stored under the lock before the final message is posted, and the owner then takes
 * it through TakeFinishedResult. A cancel seen before that point ends the run without the message.
 */
#include "update/uninstaller/uninstaller_thread_win.h"

#include <shlobj.h>

#include "foundation/shortcuts_win.h"
#include "update/actions/confined_path.h"
#include "update/uninstaller/uninstall_rules.h"

namespace {

bool FileExistsAt(const std::wstring& path)
{
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring NameWithoutFolderAndExtension(const std::wstring& path)
{
    const size_t sep = path.find_last_of(L"\\/");
    std::wstring name = sep == std::wstring::npos ? path : path.substr(sep + 1);
    const size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos)
        name.erase(dot);
    return name;
}

} // namespace

CUninstallerThread::CUninstallerThread()
{
    InitializeCriticalSection(&m_lock);
}

CUninstallerThread::~CUninstallerThread()
{
    // Both flags are set so that Run returns early; it must have ended before the lock it enters
    // is deleted.
    m_bCancel = true;
    m_deleter.m_bStop = true;
    Stop(INFINITE);
    DeleteCriticalSection(&m_lock);
}

void CUninstallerThread::Cancel()
{
    EnterCriticalSection(&m_lock);
    m_bCancel = true;
    m_deleter.m_bStop = true;
    LeaveCriticalSection(&m_lock);
}

void CUninstallerThread::PostToOwner(UINT message, WPARAM wParam, LPARAM lParam)
{
    PostMessageW(m_params.ownerWindow, message, wParam, lParam);
}

bool CUninstallerThread::IsRemovableInstallation() const
{
    const std::wstring& folder = m_params.installFolder;
    if (folder.size() < 4)
        return false;
    if (m_params.isRegisteredInstall && m_params.isRegisteredInstall(folder))
        return true;
    return FileExistsAt(folder + L"\\guest.dat") &&
           FileExistsAt(folder + L"\\" + m_params.launcherFileName);
}

void CUninstallerThread::PostProgress(int32_t percent)
{
    if (m_bCancel)
        return;
    const DWORD now = GetTickCount();
    if (!ShouldPostProgress(now, m_lastProgressTick, percent))
        return;
    // Zero means that nothing was posted yet, so a tick count of 0 is stored as 1.
    m_lastProgressTick = now ? now : 1;
    PostToOwner(eWindowsMessage_UninstallProgress, 0, percent);
}

void CUninstallerThread::OnFileDeleted()
{
    ++m_deletedCount;
    if (m_totalCount <= 0)
        return;
    const int32_t p = UninstallPercent(m_deletedCount, m_totalCount);
    if (p != m_lastPercent) {
        // Recorded even when the pacing in PostProgress drops the message, so a dropped percentage
        // is not tried again; the next change is.
        m_lastPercent = p;
        PostProgress(p);
    }
}

void CUninstallerThread::DeleteShortcuts(const std::vector<AppListRecord>& apps)
{
    const std::wstring& folder = m_params.installFolder;
    const std::wstring shortcutName = NameWithoutFolderAndExtension(m_params.shortcutPath);
    if (!shortcutName.empty())
        DeleteProductShortcuts(folder + L"\\" + m_params.launcherFileName, shortcutName,
                               m_params.programsMenuFolder, folder);
    // A shortcut file "App (2).lnk" gives the name "App (2)"; with the product name "App" the
    // suffix is " (2)", and an application called Tool is looked for as "Tool (2)".
    const std::u16string suffix = ShortcutNameSuffix(
        std::u16string(shortcutName.begin(), shortcutName.end()),
        std::u16string(m_params.productName.begin(), m_params.productName.end()));
    for (const AppListRecord& app : apps) {
        const std::u16string name = RecordText(app.Name, 65);
        const std::u16string exec = RecordText(app.Exec, 261);
        // applist.dat is user-writable: only names and paths inside the installation count
        if (name.empty() || !IsConfinedRelativePath(exec, false))
            continue;
        const std::wstring target = folder + L"\\" + std::wstring(exec.begin(), exec.end());
        const std::u16string full = name + suffix;
        const std::wstring shortcut(full.begin(), full.end());
        DeleteShortcut(target, shortcut, CSIDL_DESKTOP, L"", folder);
        DeleteShortcut(target, shortcut, CSIDL_STARTMENU, L"", folder);
        DeleteShortcut(target, shortcut, CSIDL_PROGRAMS, m_params.programsMenuFolder, folder);
    }
}

void CUninstallerThread::Run()
{
    // 1 stays when the folder is not accepted as an installation.
    LPARAM result = 1;
    if (IsRemovableInstallation()) {
        const std::wstring folder = m_params.installFolder;
        if (!m_bCancel) {
            m_lastProgressTick = GetTickCount();
            if (!m_lastProgressTick)
                m_lastProgressTick = 1;
            PostToOwner(eWindowsMessage_UninstallProgress, 0, 0);
        }
        // Counted before anything is deleted, as this is the total for the percentages; with 0
        // OnFileDeleted posts none.
        m_totalCount = m_deleter.CountFolderFiles(folder);
        m_lastPercent = 0;
        // Back to 0, so the first percentage is posted without waiting out the pacing.
        m_lastProgressTick = 0;
        m_deletedCount = 0;
        m_deleter.SetCallback([this] { OnFileDeleted(); });
        std::vector<AppListRecord> apps;
        // Read before the deletion empties the folder; DeleteShortcuts needs the records
        // afterwards.
        LoadAppListFile(std::u16string(folder.begin(), folder.end()), apps);
        m_deleter.DeleteFolderTree(folder, m_params.launcherFileName);
        if (m_bCancel)
            return;
        DeleteShortcuts(apps);
        // What is left goes too, except files named like the launcher: a second launcher in a
        // sub-folder keeps that sub-folder and the install folder.
        m_deleter.SetCallback(nullptr);
        m_deleter.DeleteFolderContents(folder);
        RemoveDirectoryW(folder.c_str());
        PostProgress(100);
        result = 0;
    }
    if (m_bCancel)
        return;
    // Stored before the post, because the owner may handle the message at once and look for the
    // result.
    EnterCriticalSection(&m_lock);
    m_finishedResult = result;
    LeaveCriticalSection(&m_lock);
    PostToOwner(eWindowsMessage_UninstallFinished, 0, result);
}

bool CUninstallerThread::TakeFinishedResult(intptr_t result)
{
    EnterCriticalSection(&m_lock);
    // The stored result is cleared on a match, so a repeated message with the same value returns
    // false; a wrong value leaves it in place.
    const bool reported = m_finishedResult != kNoResult && m_finishedResult == result;
    if (reported)
        m_finishedResult = kNoResult;
    LeaveCriticalSection(&m_lock);
    return reported;
}
