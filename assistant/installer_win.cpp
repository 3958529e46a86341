#include "assistant/installer_win.h"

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

#include <vector>

namespace {

bool IsExistingFolder(const std::wstring& folder)
{
    DWORD attributes = GetFileAttributesW(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HANDLE OpenHeldFolder(const std::wstring& path)
{
    return CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// The folders a command made, each known by its file id: a refused or failed install removes
// them again (deepest first), and only them, and only while they are still empty. A folder
// swapped in under the same name since is another file and stays.
class CMadeFolders {
public:
    ~CMadeFolders()
    {
        if (!m_kept)
            RemoveAll();
    }
    void Add(const std::wstring& path, const BY_HANDLE_FILE_INFORMATION& info)
    {
        m_folders.push_back(
            {path, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow});
    }
    // The folders are the installation's now.
    void Keep() { m_kept = true; }

private:
    struct Made {
        std::wstring path;
        DWORD volume;
        DWORD indexHigh;
        DWORD indexLow;
    };
    void RemoveAll()
    {
        for (auto made = m_folders.rbegin(); made != m_folders.rend(); ++made) {
            PauseForTest(L"undo", made->path);
            HANDLE folder = CreateFileW(
                made->path.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (folder == INVALID_HANDLE_VALUE)
                continue;
            BY_HANDLE_FILE_INFORMATION info;
            FILE_DISPOSITION_INFO disposition = {TRUE};
            // Deleting a folder that is not empty fails: what anyone put there stays.
            if (GetFileInformationByHandle(folder, &info) &&
                (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                info.dwVolumeSerialNumber == made->volume &&
                info.nFileIndexHigh == made->indexHigh && info.nFileIndexLow == made->indexLow)
                SetFileInformationByHandle(folder, FileDispositionInfo, &disposition,
                                           sizeof disposition);
            CloseHandle(folder);
        }
    }

    std::vector<Made> m_folders;
    bool m_kept = false;
};

// Creates the missing folders of `folder` below its deepest existing folder. That folder is
// checked by where it really is (its final path must be an allowed installation place) and
// held, and so is each folder made, before anything is created in it: a link swapped in on the
// way cannot lead the new folders elsewhere.
enum class CreateResult { Created, Failed, Refused };

CreateResult CreateInstallFolder(const std::wstring& folder, unsigned long launcherProcessId,
                                 CMadeFolders& made)
{
    std::vector<std::wstring> missing;
    std::wstring existing = folder;
    while (!IsExistingFolder(existing)) {
        size_t cut = existing.rfind(L'\\');
        if (cut == std::wstring::npos || cut < 2)
            return CreateResult::Failed;
        missing.push_back(existing.substr(cut + 1));
        existing = existing.substr(0, cut);
    }
    if (existing.size() == 2)
        existing += L'\\';
    std::vector<HANDLE> held;
    auto release = [&held]() {
        for (HANDLE h : held)
            CloseHandle(h);
    };
    // The deepest existing folder must be a real folder in its parent (no link swapped in) and an
    // allowed place; it stays held while the missing folders are made in it.
    CTreeWalker base;
    std::wstring current;
    if (existing.size() == 3) {
        HANDLE drive = OpenHeldFolder(existing);
        if (drive == INVALID_HANDLE_VALUE)
            return CreateResult::Failed;
        held.push_back(drive);
        current = existing;
    } else {
        if (!base.Open(existing))
            return base.Refused() ? CreateResult::Refused : CreateResult::Failed;
        current = base.RootPath();
        // Not in another product's folder: only where anyone may add an installation, or where
        // the launcher's account could add the folder itself.
        if (!IsAllowedParentFolderHere(current) ||
            (!IsSharedInstallRoot(current) &&
             !LauncherMayAddFolder(base.RootHandle(), launcherProcessId)))
            return CreateResult::Refused;
    }
    for (auto name = missing.rbegin(); name != missing.rend(); ++name) {
        std::wstring next = current + (current.back() == L'\\' ? L"" : L"\\") + *name;
        bool createdHere = CreateDirectoryW(next.c_str(), nullptr) != FALSE;
        if (!createdHere && GetLastError() != ERROR_ALREADY_EXISTS) {
            release();
            return CreateResult::Failed;
        }
        HANDLE opened = OpenHeldFolder(next);
        if (opened == INVALID_HANDLE_VALUE) {
            release();
            return CreateResult::Failed;
        }
        held.push_back(opened);
        BY_HANDLE_FILE_INFORMATION info;
        if (!GetFileInformationByHandle(opened, &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
            !SamePathText(HandleFinalPath(opened), L"\\\\?\\" + next)) {
            release();
            return CreateResult::Refused;
        }
        if (createdHere)
            made.Add(next, info);
        current = next;
    }
    release();
    return CreateResult::Created;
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
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log("InstallClient: registry path refused");
        return false;
    }
    std::wstring desktopFolder = Wide(FieldText(r.chLnkDesctopIcon));
    if (!IsAllowedShortcutName(fullName) || !IsPlainComponentName(launcherName) ||
        !IsAllowedShortcutName(iconName) ||
        (!desktopFolder.empty() && !IsDesktopFolder(desktopFolder, m_rights.LauncherProcessId()))) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log("InstallClient: product names or desktop folder refused");
        return false;
    }
    int registeredSlot = -1;
    bool registered = FindRegisteredInstallation(regPath, Wide(fullName), folder, registeredSlot);
    if (!IsAllowedInstallFolderHere(folder)) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"InstallClient: folder refused: " + Utf16(folder));
        return false;
    }
    // Another product's key (or any key that existed before) never gets this product's rights.
    if (!registered &&
        !IsOwnProductKeyOrNew(regPath, Wide(fullName), m_rights.LauncherProcessId())) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"InstallClient: the product key belongs to something else: " +
                      Utf16(regPath));
        return false;
    }
    PauseForTest(L"after-check", folder);

    bool createdNow = false;
    // Declared before the walker: the walker lets go of the folder before it is removed.
    CMadeFolders made;
    if (isNew && !IsExistingFolder(folder)) {
        CreateResult created = CreateInstallFolder(folder, m_rights.LauncherProcessId(), made);
        createdNow = created == CreateResult::Created;
        if (created != CreateResult::Created) {
            m_session.setLastAssistantError(created == CreateResult::Refused ? RefusedTarget
                                                                             : CntCreateDir);
            return false;
        }
    }
    // Held from here on: the folder that gets the rights is the one that was checked.
    CTreeWalker walker;
    if (!walker.Open(folder) || !IsAllowedInstallFolderHere(walker.RootPath())) {
        m_session.setLastAssistantError(walker.Refused() || walker.IsOpen() ? RefusedTarget
                                                                            : CntCreateDir);
        m_session.Log(u"InstallClient: the folder is not where it was checked: " + Utf16(folder));
        return false;
    }
    // A registered folder is the one installed there, a moved one the one just moved, and any
    // other existing folder must hold nothing and be one the launcher's account could add
    // folders to (not an empty folder of another product).
    bool inPlace =
        registered ? IsInstalledRoot(Wide(fullName), registeredSlot, walker)
        : movedFolder
            ? SamePath(walker.RootPath(), m_movedFolderFinalPath)
            : !isNew || (walker.IsRootEmpty() &&
                         (createdNow ||
                          LauncherMayAddFolder(walker.RootHandle(), m_rights.LauncherProcessId())));
    if (!inPlace) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"InstallClient: folder refused: " + Utf16(walker.RootPath()));
        return false;
    }
    std::wstring finalPath = walker.RootPath();
    if (isNew)
        m_session.SendProgress(10, true);

    InstallDirEntries entries;
    ReadInstallList(regPath, entries);
    int listed = FindInInstallList(regPath, folder);
    // An installation registered by its entry alone keeps that entry's slot.
    if (listed < 0 && registered)
        listed = registeredSlot;
    int chosen = ChooseInstallSlot(entries, listed, isNew);
    if (chosen < 0) {
        m_session.setLastAssistantError(CntFindInstDirSlot);
        return false;
    }

    std::u16string keyName = UninstallKeyName(fullName, chosen);
    std::wstring keyPath = Wide(UninstallKeyPath(keyName));
    // Another product's uninstall entry or Programs folder of the same name is not replaced.
    if (!MayWriteUninstallEntry(keyPath, folder, regPath) ||
        (!movedFolder && r.bIconPrograms && !IsOwnProgramsFolder())) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"InstallClient: the uninstall entry or the Programs folder belongs to "
                      u"something else: " +
                      keyName);
        return false;
    }
    std::wstring launcherPath = folder + L"\\" + Wide(launcherName);
    std::wstring desktopLink = Wide(FieldText(r.chLnkDesctopIcon)) + L"\\" +
                               MakeDisplayName(Wide(iconName), false, chosen) + L".lnk";
    if (isNew)
        m_session.SendProgress(15, true);
    if (fullName.empty()) {
        m_session.setLastAssistantError(EmptyFullNameEx);
        return false;
    }

    if (!m_rights.SetRights(false, Wide(FieldText(r.chUserName)), walker, regPath)) {
        if (m_session.LastResult() != RefusedTarget)
            m_session.setLastAssistantError(CntSetRights);
        return false;
    }
    if (isNew) {
        m_session.SendProgress(70, true);
        for (const wchar_t* state : {L"guest.dat", L"addpkg.dat", L"applist.dat"})
            walker.DeleteRootFile(state);
    }
    walker.Close();

    DeleteUninstallEntry(keyPath);
    HKEY key = nullptr;
    if (RegCreateKeyW(HKEY_LOCAL_MACHINE, keyPath.c_str(), &key) != ERROR_SUCCESS) {
        m_session.setLastAssistantError(CntCreateUninstallRegPath);
        return false;
    }
    // The entry names the folder from here on: it stays whatever follows.
    made.Keep();
    UninstallEntry entry;
    entry.displayName = Wide(UninstallDisplayName(fullName, chosen));
    entry.uninstallString = Wide(UninstallString(Utf16(launcherPath), Utf16(desktopLink)));
    entry.displayIcon = Wide(DisplayIconValue(Utf16(launcherPath)));
    entry.installLocation = folder;
    entry.installFinalPath = finalPath;
    entry.helpLink = Wide(FieldText(r.chHelpLink));
    entry.urlInfoAbout = Wide(FieldText(r.chUrlInfoAbout));
    entry.urlUpdateInfo = Wide(FieldText(r.chUrlUpdateInfo));
    entry.productKey = regPath;
    WriteUninstallEntry(key, entry);
    RegCloseKey(key);

    // The folder goes into the entry of the slot its uninstall entry is named after.
    bool listedNow = false;
    ReadInstallList(regPath, entries);
    if (PlaceFolderInSlot(entries, Utf16(NormalizedFolder(folder)), chosen)) {
        WriteInstallList(regPath, entries);
        listedNow = FindInInstallList(regPath, folder) == chosen;
    }
    // The entry and the shortcuts stay after a list failure; the result reports it.
    if (!listedNow)
        m_session.setLastAssistantError(CntPutInstDirToReg);

    if (isNew) {
        m_session.SendProgress(80, true);
        MakeShortcuts(chosen);
        m_session.SendProgress(95, true);
    } else {
        MakeShortcuts(chosen);
    }
    return listedNow;
}

bool CInstaller::IsOwnProgramsFolder()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::wstring fullName = Wide(FieldText(r.chFullName));
    if (!IsAllowedShortcutName(Utf16(fullName)))
        return false;
    std::wstring programs = SpecialFolder(CSIDL_COMMON_PROGRAMS) + L"\\" + fullName;
    if (IsStartupFolder(programs))
        return false;
    std::vector<std::wstring> roots = RegisteredFolders(regPath, fullName);
    roots.push_back(folder);
    return IsShortcutFolderOf(programs, roots);
}

bool CInstaller::IconUpdate()
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::u16string fullName = FieldText(r.chFullName);
    int slot = -1;
    if (FindRegisteredInstallation(regPath, Wide(fullName), folder, slot))
        MakeShortcuts(slot);
    return true;
}

void CInstaller::MakeShortcuts(int slot)
{
    const AssistantCommandRecord& r = m_session.record;
    std::wstring folder = Wide(FieldText(r.chInstallFolder));
    std::u16string fullName = FieldText(r.chFullName);
    std::u16string iconName = FieldText(r.chIconName);
    // Checked once before the first change: the shortcuts made here keep the folder this
    // installation's own.
    bool programsAllowed = r.bIconPrograms && IsOwnProgramsFolder();
    if (r.bIconPrograms && !programsAllowed)
        m_session.Log(u"IconUpdate: the Programs folder belongs to something else: " + fullName);

    for (const IconRecord& icon : m_session.icons) {
        std::u16string name = FieldText(icon.Name);
        std::u16string exec = FieldText(icon.Exec);
        if (!IsAllowedShortcutName(name) || !IsSafeRelativePath(exec)) {
            m_session.Log(u"IconUpdate: shortcut refused: " + name);
            continue;
        }
        std::wstring shortcutName = MakeDisplayName(Wide(name), false, slot);
        std::wstring target = folder + L"\\" + Wide(exec);
        // Another program's shortcut of the same name stays as it is.
        if (r.bIconStartMenu) {
            if (icon.Action)
                CreateShortcut(target, L"", shortcutName, CSIDL_COMMON_STARTMENU, L"", 0, false,
                               folder);
            else
                DeleteShortcut(target, shortcutName, CSIDL_COMMON_STARTMENU, L"", folder);
        }
        if (programsAllowed) {
            bool folderIcon = r.bIconProgramsFolder && name == iconName;
            if (icon.Action)
                CreateShortcut(target, L"", shortcutName, CSIDL_COMMON_PROGRAMS, Wide(fullName), 0,
                               folderIcon, folder);
            else
                DeleteShortcut(target, shortcutName, CSIDL_COMMON_PROGRAMS, Wide(fullName), folder);
        }
    }
}
