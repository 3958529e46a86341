#include "assistant/uninstaller_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/installation_check_win.h"
#include "assistant/safety_checks.h"
#include "assistant/uninstall_entry_win.h"
#include "assistant/wide_text_win.h"
#include "foundation/file_helpers_win.h"
#include "foundation/shortcuts_win.h"
#include "foundation/tree_walker_win.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstring>

namespace {

// applist.dat holds a few records; anything far larger is not ours.
const size_t kAppListMaxBytes = 1024 * 1024;

bool IsLinkFilePath(const std::wstring& path)
{
    std::u16string text = Utf16(path);
    return IsAbsoluteFolderShape(text) && text.size() > 4 &&
           EqualsIgnoreCase(text.substr(text.size() - 4), u".lnk");
}

// The client's program is a plain path inside the installation folder (no "..", no "/").
bool IsClientInFolder(const std::wstring& client, const std::wstring& folder)
{
    return IsStrictlyBelow(Utf16(FoldPathCase(client)), Utf16(FoldPathCase(folder))) &&
           IsPathSameOrBelow(client, folder);
}

} // namespace

bool KillInstallationProcesses(AssistantSession& session)
{
    const AssistantCommandRecord& r = session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring client = Wide(FieldText(r.chTemp));
    int slot = -1;
    if (!FindRegisteredInstallation(Wide(FieldText(r.chRegPath)), Wide(FieldText(r.chFullName)),
                                    folder, slot) ||
        !IsClientInFolder(client, folder)) {
        session.setLastAssistantError(RefusedTarget);
        session.Log(u"KillProcess: refused for " + Utf16(client));
        return false;
    }
    return KillProcessesByPath(client);
}

bool CUninstaller::Uninstall()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::wstring fullName = Wide(FieldText(r.chFullName));
    std::wstring iconName = Wide(FieldText(r.chIconName));
    std::wstring launcherName = Wide(m_session.launcherName);

    // Only a registered installation is removed; anything else is refused.
    int slot = -1;
    if (!FindRegisteredInstallation(regPath, fullName, folder, slot) ||
        !IsPlainComponentName(Utf16(launcherName)) || !IsAllowedShortcutName(Utf16(iconName))) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"Uninstall: not a registered installation: " + Utf16(folder));
        return false;
    }
    // Checked before the kill (a refused uninstall ends nothing), and again once held.
    CTreeWalker walker;
    bool folderExists = false;
    if (!OpenInstalledFolder(walker, slot, folderExists))
        return false;
    walker.Close();
    // The first step only ends the client: a client path that is not a plain path inside the
    // folder names no process of this installation, so nothing is ended and the uninstall goes on.
    std::wstring client = Wide(FieldText(r.chTemp));
    if (!IsClientInFolder(client, folder)) {
        m_session.Log(u"Uninstall: no process ended, the client is not a path in the folder: " +
                      Utf16(client));
    } else if (!KillProcessesByPath(client)) {
        m_session.setLastAssistantError(CntKillProcess);
        return false;
    }
    PauseForTest(L"after-check", folder);

    // The folder is held from here to the end: nothing below can be swapped for a link.
    if (!OpenInstalledFolder(walker, slot, folderExists))
        return false;

    std::wstring keyPath = Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), slot)));
    std::wstring mainName = MakeDisplayName(iconName, false, slot);
    m_session.SendProgress(0);
    if (folder.size() <= 3) {
        m_session.setLastAssistantError(ShortInstallationPath);
        m_session.SendProgress(100);
        return false;
    }

    // The desktop shortcut named in the entry, only in the user's or the common desktop.
    std::wstring uninstallString;
    std::u16string desktopLink;
    std::wstring desktopFolder;
    if (ReadMachineString(keyPath, kUninstallStringValue, 1024, uninstallString) &&
        CutDesktopLinkPath(Utf16(uninstallString), desktopLink) &&
        IsLinkFilePath(Wide(desktopLink)) &&
        IsDesktopFolder(Wide(DirectoryPart(desktopLink)), m_rights.LauncherProcessId()))
        desktopFolder = Wide(DirectoryPart(desktopLink));
    else
        desktopLink.clear();

    // Desktop shortcuts are deleted on handles in the desktop folder as it really is, and only
    // when they point into this installation: a desktop that is a link to another folder is not
    // entered.
    CTreeWalker desktop;
    if (!desktopFolder.empty() && !desktop.Open(desktopFolder))
        m_session.Log(u"Uninstall: the desktop folder is not a plain folder: " +
                      Utf16(desktopFolder));
    auto deleteDesktopShortcut = [&desktop, &folder](const std::wstring& name) {
        desktop.DeleteRootFile(
            name, [&folder](HANDLE file) { return IsShortcutOfInstallation(file, folder); });
    };

    std::vector<AppListRecord> apps;
    std::string appListBytes;
    if (walker.IsOpen() && walker.ReadRootFile(L"applist.dat", kAppListMaxBytes, appListBytes) &&
        appListBytes.size() % sizeof(AppListRecord) == 0) {
        apps.resize(appListBytes.size() / sizeof(AppListRecord));
        if (!apps.empty())
            std::memcpy(apps.data(), appListBytes.data(), appListBytes.size());
    }
    for (const AppListRecord& app : apps) {
        std::u16string name = FieldText(app.Name);
        std::u16string exec = FieldText(app.Exec);
        if (name.empty())
            continue;
        if (!IsAllowedShortcutName(name) || !IsSafeRelativePath(exec))
            continue;
        std::wstring shortcut = MakeDisplayName(Wide(name), false, slot);
        std::wstring target = folder + L"\\" + Wide(exec);
        deleteDesktopShortcut(shortcut + L".lnk");
        DeleteShortcut(target, shortcut, CSIDL_COMMON_STARTMENU, L"", folder);
        DeleteShortcut(target, shortcut, CSIDL_COMMON_PROGRAMS, fullName, folder);
    }

    if (walker.IsOpen()) {
        uint64_t count = 0;
        WalkOptions counting;
        counting.cancelled = [this]() { return m_session.IsCancelled(); };
        if (walker.Count(count, counting) == WalkResult::Refused)
            return Refuse(u"Uninstall: the folder changed during the count");
        m_session.ResetFileProgress(static_cast<int64_t>(count) * 2);
        if (!m_rights.SetRights(true, Wide(FieldText(r.chUserName)), walker, regPath) &&
            m_session.LastResult() == RefusedTarget)
            return false;

        WalkOptions deleting;
        deleting.cancelled = counting.cancelled;
        deleting.progress = [this]() { m_session.ReportFileProgress(); };
        deleting.keepFileName = launcherName; // a nested launcher survives at any depth
        WalkResult walked =
            m_session.IsCancelled() ? WalkResult::Cancelled : walker.DeleteContents(deleting);
        if (walked == WalkResult::Refused)
            return Refuse(u"Uninstall: the folder changed during the deletion");
        if (!m_session.IsCancelled()) {
            // The launcher was kept through the walk; with it gone, an empty folder goes too.
            walker.DeleteRootFile(launcherName);
            if (walker.IsRootEmpty())
                walker.DeleteRoot();
        }
    }
    if (m_session.IsCancelled()) {
        // Not a failure: the player stopped it. The installation stays registered, so the
        // uninstall can be run again.
        m_session.Log("Uninstall cancelled");
        return true;
    }
    walker.Close();

    std::wstring launcherFile = folder + L"\\" + launcherName;
    DeleteShortcut(launcherFile, mainName, CSIDL_COMMON_STARTMENU, L"", folder);
    DeleteShortcut(launcherFile, mainName, CSIDL_COMMON_PROGRAMS, fullName, folder);
    DeleteShortcut(launcherFile, L"Uninstall " + mainName, CSIDL_COMMON_PROGRAMS, fullName, folder);
    if (desktopLink.size() > 3)
        deleteDesktopShortcut(Wide(FileNamePart(desktopLink)));

    bool removed = RemoveFromInstallList(regPath, folder);
    if (!removed)
        m_session.setLastAssistantError(CntDelInstDirFromReg);
    m_session.SendProgress(99, true);
    if (removed)
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    m_session.SendProgress(100);
    return removed;
}

bool CUninstaller::OpenInstalledFolder(CTreeWalker& walker, int slot, bool& folderExists)
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    folderExists = walker.Open(folder);
    if (!folderExists) {
        if (!walker.Refused() && GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES)
            return true; // gone meanwhile: the registry is still cleaned
        m_session.setLastAssistantError(walker.Refused() ? RefusedTarget : CntFoundDir);
        m_session.Log(u"Uninstall: the folder is not the registered folder: " + Utf16(folder));
        return false;
    }
    // The folder that was installed (no link put above it since), still holding its launcher.
    if (!IsInstalledRoot(Wide(FieldText(r.chFullName)), slot, walker) ||
        !walker.HasRootFile(Wide(m_session.launcherName))) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"Uninstall: not the installed folder, or no launcher in it: " +
                      Utf16(walker.RootPath()));
        walker.Close();
        return false;
    }
    return true;
}

bool CUninstaller::Refuse(const std::u16string& line)
{
    m_session.setLastAssistantError(RefusedTarget);
    m_session.Log(line);
    m_session.SendProgress(100);
    return false;
}
