// The shortcuts that belong to the user: desktop shortcuts of a standard installation and every
// shortcut of a guest (portable) installation. Menu shortcuts for all users are the assistant's.
#include <windows.h>
#include <shlobj.h>

#include "foundation/path_rules.h"
#include "foundation/shortcuts_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/logic/logic.h"

namespace {

// True when the file can be opened for reading. OPEN_EXISTING keeps the probe from creating what
// it looks for, and the shared access lets it coexist with programs that have the file open for
// reading or writing. An empty path counts as no file.
bool ShortcutFileExists(const std::wstring& path)
{
    if (path.empty())
        return false;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

// Old applications (Action 0) lose their desktop shortcut: their programs are gone, and a new
// shortcut would point at nothing.
void CLogic::CreateDesktopIcons()
{
    // The user's choice of desktop icons covers the deletions too: with it off, no shortcut is
    // touched.
    if (!m_bIconDesktop)
        return;
    // The folder's place in the list of installations goes into each display name. RunSetLongName
    // therefore sets the new folder and reads the list again before it calls here.
    int slot = m_installDirs.Find(m_strInstallFolder);
    for (const IconRecord& record : m_iconRecords) {
        std::u16string name = FieldText(record.Name);
        std::u16string exec = FieldText(record.Exec);
        if (!IsUsableIconRecord(name, exec))
            continue;
        std::wstring target = m_strInstallFolder + L"\\" + Wide(exec);
        // Create and delete build the name from the same parts, so a delete meets the shortcut an
        // earlier create made as long as the slot is unchanged.
        std::wstring display = Wide(MakeDisplayName(name, false, slot));
        if (record.Action)
            CreateShortcut(target, L"", display, CSIDL_DESKTOP, L"", 0, false, m_strInstallFolder);
        else
            DeleteShortcut(target, display, CSIDL_DESKTOP, L"", m_strInstallFolder);
    }
}

// Applies only the differences the checker found, where CreateDesktopIcons walks all of
// m_iconRecords. The desktop is handled whatever m_bIconDesktop says; withMenus adds the start
// menu and the programs folder.
void CLogic::UpdateIcons(bool withMenus)
{
    std::vector<IconRecord> changes;
    // Without a started check the checker is not asked: the list stays empty and the loop does
    // nothing.
    if (m_bCheckStarted)
        m_checker.GetRemovedApps(changes);
    int slot = m_installDirs.Find(m_strInstallFolder);
    std::wstring programs = Utf8ToWide(m_strFullName);
    for (const IconRecord& change : changes) {
        std::u16string name = FieldText(change.Name);
        std::u16string exec = FieldText(change.Exec);
        if (!IsUsableIconRecord(name, exec))
            continue;
        std::wstring display = Wide(MakeDisplayName(name, false, slot));
        std::wstring target = m_strInstallFolder + L"\\" + Wide(exec);
        // Despite the name GetRemovedApps, a record with a nonzero Action is an application to
        // add; zero is one to remove.
        if (change.Action) {
            Log(L"create desctop icon: " + display);
            CreateShortcut(target, L"", display, CSIDL_DESKTOP, L"", 0, false, m_strInstallFolder);
            if (withMenus) {
                CreateShortcut(target, L"", display, CSIDL_STARTMENU, L"", 0, false,
                               m_strInstallFolder);
                CreateShortcut(target, L"", display, CSIDL_PROGRAMS, programs, 0, false,
                               m_strInstallFolder);
            }
        } else {
            Log(L"delete desctop icon: " + display);
            DeleteShortcut(target, display, CSIDL_DESKTOP, L"", m_strInstallFolder);
            // The removal has to mirror the creation above: the same three places, display name
            // and programs subfolder. A place added to one branch but not the other would leave
            // stale shortcuts.
            if (withMenus) {
                DeleteShortcut(target, display, CSIDL_STARTMENU, L"", m_strInstallFolder);
                DeleteShortcut(target, display, CSIDL_PROGRAMS, programs, m_strInstallFolder);
            }
        }
    }
}

// Makes the shortcuts of a guest installation in one pass: the launcher's, the uninstall link,
// then the applications'. One number k is chosen first and goes into all their names.
void CLogic::CreateMenuShortcuts()
{
    std::wstring programs = Utf8ToWide(m_strFullName);
    std::wstring base = Wide(IconNameText(m_strIconName, m_strFullName));
    std::wstring launcher = LauncherPath();
    // An index is taken when its launcher name exists in any of the three places, even one the
    // user switched off. A name found on the desktop alone thus rules the index out for the menus
    // too, and one k fits everywhere.
    int k = ChoosePortableIndex([&](int index) {
        std::wstring name = Wide(MakeDisplayName(Utf16(base), true, index));
        return ShortcutFileExists(GetShortcutPath(launcher, name, CSIDL_DESKTOP, L"")) ||
               ShortcutFileExists(GetShortcutPath(launcher, name, CSIDL_STARTMENU, L"")) ||
               ShortcutFileExists(GetShortcutPath(launcher, name, CSIDL_PROGRAMS, programs));
    });
    // Nothing has been created yet, so giving up here leaves no partial set; the applications get
    // no shortcuts either.
    if (k < 0) {
        Log(L"No free portable shortcut name");
        return;
    }
    // Built exactly as in the test above, so the name created is the one found free.
    std::wstring name = Wide(MakeDisplayName(Utf16(base), true, k));
    if (m_bIconDesktop)
        CreateShortcut(launcher, L"", name, CSIDL_DESKTOP, L"", 0, false, m_strInstallFolder);
    if (m_bIconStartMenu)
        CreateShortcut(launcher, L"", name, CSIDL_STARTMENU, L"", 0, false, m_strInstallFolder);
    if (m_bIconPrograms) {
        CreateShortcut(launcher, L"", name, CSIDL_PROGRAMS, programs, 0, m_bIconProgramsFolder,
                       m_strInstallFolder);
        // The uninstall link carries the desktop shortcut's path as its argument, computed even
        // when no desktop shortcut was made. The quotes keep a path with spaces one argument.
        std::wstring desktopLink = GetShortcutPath(launcher, name, CSIDL_DESKTOP, L"");
        CreateShortcut(launcher, L"/uninstall \"" + desktopLink + L"\"", L"Uninstall " + name,
                       CSIDL_PROGRAMS, programs, 1, false, m_strInstallFolder);
    }
    std::vector<IconRecord> changes;
    if (m_bCheckStarted)
        m_checker.GetRemovedApps(changes);
    // A rename moved the installed applications with the folder: their shortcuts follow.
    if (m_runMode == rmSetLongName) {
        // Each installed application becomes a record with Action 1, so it passes the filter below
        // and takes the same path as the checker's additions.
        for (const AppListRecord& app : m_appList) {
            IconRecord record{};
            SetFieldText(record.Name, FieldText(app.Name));
            SetFieldText(record.Exec, FieldText(app.Exec));
            record.Action = 1;
            changes.push_back(record);
        }
    }
    for (const IconRecord& change : changes) {
        std::u16string appName = FieldText(change.Name);
        std::u16string exec = FieldText(change.Exec);
        // Applications the build no longer has get no shortcut.
        if (!change.Action || !IsUsableIconRecord(appName, exec))
            continue;
        // The launcher's k is reused, so the applications' names carry the same number as the
        // launcher they belong to.
        std::wstring display = Wide(MakeDisplayName(appName, true, k));
        std::wstring target = m_strInstallFolder + L"\\" + Wide(exec);
        if (m_bIconDesktop)
            CreateShortcut(target, L"", display, CSIDL_DESKTOP, L"", 0, false, m_strInstallFolder);
        if (m_bIconStartMenu)
            CreateShortcut(target, L"", display, CSIDL_STARTMENU, L"", 0, false,
                           m_strInstallFolder);
        if (m_bIconPrograms)
            CreateShortcut(target, L"", display, CSIDL_PROGRAMS, programs, 0, false,
                           m_strInstallFolder);
    }
}
