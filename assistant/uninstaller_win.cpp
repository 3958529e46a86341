#include "assistant/uninstaller_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/installation_check_win.h"
#include "assistant/safety_checks.h"
#include "assistant/wide_text_win.h"
#include "foundation/file_helpers_win.h"
#include "foundation/shortcuts_win.h"
#include "update/data/app_list.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

bool DeleteFileWithRetries(const std::wstring& path)
{
    for (int attempt = 1; attempt <= 6; ++attempt) {
        if (DeleteFileW(path.c_str()))
            return true;
        if (attempt < 6)
            Sleep(100);
    }
    return false;
}

bool IsLinkFilePath(const std::wstring& path)
{
    std::u16string text = Utf16(path);
    return IsAbsoluteFolderShape(text) && text.size() > 4 &&
           EqualsIgnoreCase(text.substr(text.size() - 4), u".lnk");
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
        !IsStrictlyBelow(Utf16(FoldPathCase(client)), Utf16(FoldPathCase(folder)))) {
        session.Log(u"KillProcess: refused for " + Utf16(client));
        return false;
    }
    return KillProcessesByPath(client);
}

bool CUninstaller::CountEntriesRecursive(const std::wstring& folder, int64_t& count)
{
    if (m_session.IsCancelled())
        return true;
    if (folder.size() < 4)
        return false;
    ForEachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                        !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (isFolder)
            CountEntriesRecursive(folder + L"\\" + entry.cFileName, count);
        ++count;
        return !m_session.IsCancelled();
    });
    return true;
}

bool CUninstaller::DeleteDirectoryRecursive(const std::wstring& folder)
{
    if (m_session.IsCancelled())
        return true;
    if (folder.size() < 4)
        return false;
    ForEachFolderEntry(folder, [&](const WIN32_FIND_DATAW& entry) {
        std::wstring name = entry.cFileName;
        std::wstring path = folder + L"\\" + name;
        bool isFolder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        bool isLink = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isFolder && isLink) {
            // A junction or folder link: only the link goes, never what it points to.
            RemoveDirectoryW(path.c_str());
            m_session.ReportFileProgress();
        } else if (isFolder) {
            DeleteDirectoryRecursive(path);
            RemoveDirectoryW(path.c_str());
            m_session.ReportFileProgress();
        } else {
            // Files named like the launcher stay at any depth (a nested launcher survives).
            if (FoldPathCase(name) != FoldPathCase(Wide(m_session.launcherName)))
                DeleteFileWithRetries(path);
            m_session.ReportFileProgress();
        }
        return !m_session.IsCancelled();
    });
    return true;
}

bool CUninstaller::Uninstall()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::wstring fullName = Wide(FieldText(r.chFullName));
    std::wstring iconName = Wide(FieldText(r.chIconName));
    std::wstring launcherName = Wide(m_session.launcherName);

    // Only a registered installation is removed; anything else is refused as a failure.
    int slot = -1;
    bool folderExists = GetFileAttributesW(folder.c_str()) != INVALID_FILE_ATTRIBUTES;
    if (!FindRegisteredInstallation(regPath, fullName, folder, slot) ||
        !IsPlainComponentName(Utf16(launcherName)) || !IsAllowedShortcutName(Utf16(iconName)) ||
        (folderExists &&
         GetFileAttributesW((folder + L"\\" + launcherName).c_str()) == INVALID_FILE_ATTRIBUTES)) {
        m_session.Log(u"Uninstall: not a registered installation: " + Utf16(folder));
        m_session.setLastAssistantError(CntFoundDir);
        return false;
    }
    if (!KillInstallationProcesses(m_session)) {
        m_session.setLastAssistantError(CntKillProcess);
        return false;
    }

    std::wstring keyPath = Wide(UninstallKeyPath(UninstallKeyName(Utf16(fullName), slot)));
    std::wstring mainName = MakeDisplayName(iconName, false, slot);
    m_session.SendProgress(0);
    if (folder.size() <= 3) {
        m_session.setLastAssistantError(ShortInstallationPath);
        m_session.SendProgress(100);
        return false;
    }

    std::wstring uninstallString;
    std::u16string desktopLink;
    std::wstring desktopFolder;
    if (ReadMachineString(keyPath, L"UninstallString", 1024, uninstallString) &&
        CutDesktopLinkPath(Utf16(uninstallString), desktopLink) &&
        IsLinkFilePath(Wide(desktopLink)))
        desktopFolder = Wide(DirectoryPart(desktopLink));
    else
        desktopLink.clear();

    std::vector<AppListRecord> apps;
    ReadAppList(folder, apps);
    for (const AppListRecord& app : apps) {
        std::u16string name = FieldText(app.Name);
        std::u16string exec = FieldText(app.Exec);
        if (name.empty())
            continue;
        if (!IsAllowedShortcutName(name) || !IsSafeRelativePath(exec))
            continue;
        std::wstring shortcut = MakeDisplayName(Wide(name), false, slot);
        std::wstring target = folder + L"\\" + Wide(exec);
        if (!desktopFolder.empty())
            DeleteFileW((desktopFolder + L"\\" + shortcut + L".lnk").c_str());
        DeleteShortcut(target, shortcut, CSIDL_COMMON_STARTMENU, L"");
        DeleteShortcut(target, shortcut, CSIDL_COMMON_PROGRAMS, fullName);
    }

    int64_t count = 0;
    CountEntriesRecursive(folder, count);
    m_session.ResetFileProgress(count * 2);
    // A folder that is already gone needs no rights; the registry is still cleaned.
    if (folderExists)
        m_rights.SetRights(true, Wide(FieldText(r.chUserName)), folder, regPath);

    bool walked = DeleteDirectoryRecursive(folder);
    std::wstring launcherFile = folder + L"\\" + launcherName;
    if (!m_session.IsCancelled()) {
        DeleteFileW(launcherFile.c_str());
        if (walked)
            RemoveDirectoryW(folder.c_str());
    }
    if (m_session.IsCancelled()) {
        // The installation stays registered, so the uninstall can be run again.
        m_session.Log("Uninstall cancelled");
        m_session.setLastAssistantError(CntDelInstDirFromReg);
        return false;
    }

    DeleteShortcut(launcherFile, mainName, CSIDL_COMMON_STARTMENU, L"");
    DeleteShortcut(launcherFile, mainName, CSIDL_COMMON_PROGRAMS, fullName);
    DeleteShortcut(launcherFile, L"Uninstall " + mainName, CSIDL_COMMON_PROGRAMS, fullName);
    if (desktopLink.size() > 3)
        DeleteFileW(Wide(desktopLink).c_str());

    bool removed = RemoveFromInstallList(regPath, folder);
    if (!removed)
        m_session.setLastAssistantError(CntDelInstDirFromReg);
    m_session.SendProgress(99, true);
    if (removed)
        SHDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
    m_session.SendProgress(100);
    return removed;
}
