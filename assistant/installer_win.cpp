#include "assistant/installer_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/installation_check_win.h"
#include "assistant/safety_checks.h"
#include "assistant/wide_text_win.h"
#include "foundation/file_helpers_win.h"
#include "foundation/shortcuts_win.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

namespace {

bool SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value)
{
    DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          bytes) == ERROR_SUCCESS;
}

bool IsExistingFolder(const std::wstring& folder)
{
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

void CInstaller::DeleteUninstallEntry(const std::wstring& keyPath)
{
    SHDeleteKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str());
}

bool CInstaller::InstallClient(int slot, bool movedFolder)
{
    const AssistantCommandRecord& r = m_session.record;
    m_session.Log(u"InstallClient: index = " + Number16(slot));
    bool isNew = slot < 0;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::u16string fullName = FieldText(r.chFullName);
    std::u16string launcherName = FieldText(r.chLauncherName);
    std::u16string iconName = FieldText(r.chIconName);

    if (!IsAllowedProductRegPath(Utf16(regPath))) {
        m_session.Log("InstallClient: registry path refused");
        m_session.setLastAssistantError(CntSetRights);
        return false;
    }
    if (!IsAllowedShortcutName(fullName) || !IsPlainComponentName(launcherName) ||
        !IsAllowedShortcutName(iconName)) {
        m_session.Log("InstallClient: product names refused");
        m_session.setLastAssistantError(EmptyFullNameEx);
        return false;
    }
    int registeredSlot = -1;
    bool registered = FindRegisteredInstallation(regPath, Wide(fullName), folder, registeredSlot);
    if (!IsAllowedInstallFolderHere(folder) ||
        (isNew && !movedFolder && !registered && !IsMissingOrEmptyFolder(folder))) {
        m_session.Log(u"InstallClient: folder refused: " + Utf16(folder));
        m_session.setLastAssistantError(CntCreateDir);
        return false;
    }

    if (isNew) {
        if (!IsExistingFolder(folder)) {
            std::wstring created = folder;
            // A junction on the way could lead the new folder elsewhere: check where it landed.
            if (!CreateDirectoryPath(created) || !IsAllowedInstallFolderHere(folder)) {
                m_session.setLastAssistantError(CntCreateDir);
                return false;
            }
        }
        m_session.SendProgress(10, true);
    }

    InstallDirEntries entries;
    ReadInstallList(regPath, entries);
    int listed = FindInInstallList(regPath, folder);
    int chosen = ChooseInstallSlot(entries, listed, isNew);
    if (chosen < 0) {
        m_session.setLastAssistantError(CntFindInstDirSlot);
        return false;
    }

    std::u16string keyName = UninstallKeyName(fullName, chosen);
    std::wstring keyPath = Wide(UninstallKeyPath(keyName));
    std::wstring launcherPath = folder + L"\\" + Wide(launcherName);
    std::wstring desktopLink = Wide(FieldText(r.chLnkDesctopIcon)) + L"\\" +
                               MakeDisplayName(Wide(iconName), false, chosen) + L".lnk";
    if (isNew)
        m_session.SendProgress(15, true);
    if (fullName.empty()) {
        m_session.setLastAssistantError(EmptyFullNameEx);
        return false;
    }

    if (!m_rights.SetRights(false, Wide(FieldText(r.chUserName)), folder, regPath)) {
        m_session.setLastAssistantError(CntSetRights);
        return false;
    }
    if (isNew) {
        m_session.SendProgress(70, true);
        for (const wchar_t* state : {L"guest.dat", L"addpkg.dat", L"applist.dat"})
            DeleteFileW((folder + L"\\" + state).c_str());
    }

    DeleteUninstallEntry(keyPath);
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != ERROR_SUCCESS) {
        m_session.setLastAssistantError(CntCreateUninstallRegPath);
        return false;
    }
    SetStringValue(key, L"DisplayName", Wide(UninstallDisplayName(fullName, chosen)));
    SetStringValue(key, L"UninstallString",
                   Wide(UninstallString(Utf16(launcherPath), Utf16(desktopLink))));
    SetStringValue(key, L"DisplayIcon", Wide(DisplayIconValue(Utf16(launcherPath))));
    SetStringValue(key, L"InstallLocation", folder);
    SetStringValue(key, L"HelpLink", Wide(FieldText(r.chHelpLink)));
    SetStringValue(key, L"URLInfoAbout", Wide(FieldText(r.chUrlInfoAbout)));
    SetStringValue(key, L"URLUpdateInfo", Wide(FieldText(r.chUrlUpdateInfo)));
    RegCloseKey(key);

    // The folder goes into the entry of the slot its uninstall entry is named after.
    bool listedNow = false;
    ReadInstallList(regPath, entries);
    if (PlaceFolderInSlot(entries, Utf16(NormalizedFolder(folder)), chosen)) {
        WriteInstallList(regPath, entries);
        listedNow = FindInInstallList(regPath, folder) == chosen;
    }
    if (!listedNow) {
        m_session.setLastAssistantError(CntPutInstDirToReg);
        // An entry whose folder is not listed could never be uninstalled.
        DeleteUninstallEntry(keyPath);
    }

    if (isNew) {
        m_session.SendProgress(80, true);
        IconUpdate();
        m_session.SendProgress(95, true);
    } else {
        IconUpdate();
    }
    return listedNow;
}

bool CInstaller::IconUpdate()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::u16string fullName = FieldText(r.chFullName);
    std::u16string iconName = FieldText(r.chIconName);
    int slot = -1;
    if (!FindRegisteredInstallation(regPath, Wide(fullName), folder, slot))
        return true;
    bool programsAllowed =
        IsAllowedShortcutName(fullName) &&
        !IsStartupFolder(SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + Wide(fullName));

    for (const IconRecord& icon : m_session.icons) {
        std::u16string name = FieldText(icon.Name);
        std::u16string exec = FieldText(icon.Exec);
        if (!IsAllowedShortcutName(name) || !IsSafeRelativePath(exec)) {
            m_session.Log(u"IconUpdate: shortcut refused: " + name);
            continue;
        }
        std::wstring shortcutName = MakeDisplayName(Wide(name), false, slot);
        std::wstring target = folder + L"\\" + Wide(exec);
        if (r.bIconStartMenu) {
            if (icon.Action)
                CreateShortcut(target, L"", shortcutName, CSIDL_COMMON_STARTMENU, L"", 0, false);
            else
                DeleteShortcut(target, shortcutName, CSIDL_COMMON_STARTMENU, L"");
        }
        if (r.bIconPrograms && programsAllowed) {
            bool folderIcon = r.bIconProgramsFolder && name == iconName;
            if (icon.Action)
                CreateShortcut(target, L"", shortcutName, CSIDL_COMMON_PROGRAMS, Wide(fullName), 0,
                               folderIcon);
            else
                DeleteShortcut(target, shortcutName, CSIDL_COMMON_PROGRAMS, Wide(fullName));
        }
    }
    return true;
}
