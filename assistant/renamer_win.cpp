#include "assistant/renamer_win.h"

#include "assistant/assistant_texts.h"
#include "assistant/install_list_win.h"
#include "assistant/installation_check_win.h"
#include "assistant/safety_checks.h"
#include "assistant/wide_text_win.h"
#include "foundation/shortcuts_win.h"

#include <windows.h>
#include <shlwapi.h>

namespace {

bool IsOpenableFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

bool CRenamer::MoveFolder(CTreeWalker& folder, const std::wstring& from, const std::wstring& to)
{
    std::u16string cut = Utf16(from);
    size_t slash = cut.rfind(u'\\');
    cut = slash == std::u16string::npos ? std::u16string() : cut.substr(0, slash + 1);
    if (cut.size() < 3) {
        m_session.setLastAssistantError(CntCreateDir);
        return false;
    }
    // The destination lies in the held folder's own parent. An existing one is only taken when
    // it is an empty folder there; its contents are never wiped.
    std::wstring newName = to.substr(to.rfind(L'\\') + 1);
    std::wstring target = folder.ParentPath() + L"\\" + newName;
    CTreeWalker existing;
    if (existing.Open(target) && SamePath(existing.ParentPath(), folder.ParentPath()) &&
        existing.IsRootEmpty())
        existing.DeleteRoot();
    existing.Close();
    if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        m_session.Log(u"SetLongName: destination exists: " + Utf16(to));
        m_session.setLastAssistantError(CntCreateDir);
        return false;
    }
    bool moved = false;
    for (int attempt = 1; attempt <= 10 && !moved; ++attempt) {
        moved = folder.RenameRoot(newName);
        if (!moved)
            Sleep(250);
        m_session.SendProgress(10 + attempt, true);
    }
    m_session.Log(u"MoveFiles from \"" + Utf16(from) + u"\" to \"" + Utf16(to) + u"\" result " +
                  (moved ? u"ok" : u"fail"));
    if (!moved)
        m_session.setLastAssistantError(CntCreateDir);
    return moved;
}

bool CRenamer::SetLongName()
{
    AssistantCommandRecord& r = m_session.record;
    m_session.Log("SetLongName - begin");
    m_session.Log(FieldText(r.chTemp));
    std::wstring oldFolder = Wide(FieldText(r.chInstallFolder));
    bool guest = IsOpenableFile(oldFolder + L"\\guest.dat");
    auto values = ParseRenameValues(FieldText(r.chTemp));
    std::wstring newFolder = Wide(values[0]);
    std::wstring oldLongName = Wide(values[2]);
    std::wstring oldRegPath = Wide(values[3]);
    std::wstring regPath = Wide(FieldText(r.chRegPath));
    std::u16string cutFolder = Utf16(oldFolder);
    size_t slash = cutFolder.rfind(u'\\');
    cutFolder = slash == std::u16string::npos ? std::u16string() : cutFolder.substr(0, slash + 1);

    m_session.SendProgress(10, true);
    m_session.Log(u"");
    m_session.Log(u"sInstallFolderSrc = " + Utf16(oldFolder));
    m_session.Log(u"sInstallFolderDst = " + values[0]);
    m_session.Log(u"sOldShortName = " + values[1]);
    m_session.Log(u"sNewShortName = " + FieldText(r.chShortName));
    m_session.Log(u"sOldLongName = " + values[2]);
    m_session.Log(u"sNewLongName = " + FieldText(r.chFullName));
    m_session.Log(u"sOldRegPath = " + values[3]);
    m_session.Log(u"sNewRegPath = " + FieldText(r.chRegPath));
    m_session.Log(u"sOldIconName = " + values[4]);
    m_session.Log(u"sNewIconName = " + FieldText(r.chIconName));
    m_session.Log(u"sCutInstallFolder = " + cutFolder);
    m_session.Log(u"");

    // The old folder must be an installation: a registered one (under the old or the new names)
    // or a portable one holding its launcher. The new folder is a sibling with a plain name.
    int oldSlot = -1;
    std::wstring registeredName;
    if (FindRegisteredInstallation(oldRegPath, oldLongName, oldFolder, oldSlot))
        registeredName = oldLongName;
    else if (FindRegisteredInstallation(regPath, Wide(FieldText(r.chFullName)), oldFolder, oldSlot))
        registeredName = Wide(FieldText(r.chFullName));
    bool registered = !registeredName.empty();
    // The launcher's file name as the launcher's configuration gives it.
    const std::wstring launcherName = Wide(m_session.launcherName);
    bool portable = guest && IsAllowedInstallFolderHere(oldFolder) &&
                    IsPlainComponentName(m_session.launcherName);
    if ((!registered && !portable) || !IsAllowedRenameTarget(Utf16(oldFolder), values[0]) ||
        !IsAllowedInstallFolderHere(newFolder)) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log("SetLongName: refused");
        return false;
    }
    PauseForTest(L"after-check", oldFolder);

    // The folder is held and moved by its handle: the installed one (no link put above it since),
    // or a portable one exactly where named, holding its launcher.
    CTreeWalker walker;
    bool held =
        walker.Open(oldFolder) &&
        (registered ? IsInstalledRoot(registeredName, oldSlot, walker)
                    : walker.HasRootFile(L"guest.dat") && walker.HasRootFile(launcherName) &&
                          SamePath(walker.RootPath(), NormalizedFolder(oldFolder)));
    if (!held) {
        m_session.setLastAssistantError(RefusedTarget);
        m_session.Log(u"SetLongName: the folder is not the installed one: " +
                      Utf16(walker.RootPath()));
        return false;
    }
    if (!SamePath(oldFolder, newFolder) && !MoveFolder(walker, oldFolder, newFolder))
        return false;
    m_installer.SetMovedFolderFinalPath(walker.RootPath());
    walker.Close();

    int slot = -1;
    if (!guest) {
        if (oldRegPath != regPath) {
            int listed =
                IsAllowedProductRegPath(values[3]) ? FindInInstallList(oldRegPath, oldFolder) : -1;
            std::wstring key = listed >= 0 && IsAllowedShortcutName(values[2])
                                   ? Wide(UninstallKeyPath(UninstallKeyName(values[2], listed)))
                                   : std::wstring();
            if (!key.empty() && IsEntryOfInstallation(key, oldFolder, oldRegPath)) {
                m_session.Log("delete old uninstall information");
                m_session.Log(u"SHDeleteKey: " + Utf16(key));
                SHDeleteKeyW(HKEY_LOCAL_MACHINE, key.c_str());
            }
            m_session.Log(u"DeleteInstallDirectoryes: " + Utf16(oldFolder));
            if (IsAllowedProductRegPath(values[3]))
                RemoveFromInstallList(oldRegPath, oldFolder);
        } else {
            m_session.Log(u"RenameInstallDirectoryes: index = -1");
            int listed = FindInInstallList(regPath, oldFolder);
            if (listed >= 0 && listed < 10) {
                InstallDirEntries entries;
                ReadInstallList(regPath, entries);
                entries[listed] = Utf16(NormalizedFolder(newFolder));
                WriteInstallList(regPath, entries);
                // The old folder's entry points at a launcher that no longer exists; the
                // install below writes the new folder's.
                std::wstring oldKey = Wide(UninstallKeyPath(UninstallKeyName(values[2], listed)));
                if (IsAllowedShortcutName(values[2]) &&
                    IsEntryOfInstallation(oldKey, oldFolder, regPath))
                    SHDeleteKeyW(HKEY_LOCAL_MACHINE, oldKey.c_str());
            }
            slot = listed;
        }
    }

    m_session.SendProgress(80, true);
    m_session.Log("deleteAllShortcut");
    // Every shortcut into the old folder is the installation's own (its launcher's and its
    // applications'): they would point at nothing now, and a same-named one into another folder
    // is never replaced, so the install below makes them anew in the new folder.
    DeleteShortcutsIntoFolder(oldFolder,
                              IsAllowedShortcutName(values[2]) ? oldLongName : std::wstring());
    m_session.SendProgress(90, true);

    SetFieldText(r.chInstallFolder, values[0]);
    if (!guest)
        m_installer.InstallClient(slot, true);
    m_session.SendProgress(100);
    m_session.Log("SetLongName - end");
    return true;
}
