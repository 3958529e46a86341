#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>
#include <vector>

// Shortcut files (".lnk") in the shell's special folders. Each call initialises COM for
// itself. Shortcut and sub-folder names are single path components; anything else is
// refused.
//
// A shortcut belongs to the installation its target lies in: an existing shortcut file is
// replaced or deleted only when it is a plain file (no link) whose stored target lies in
// installFolder. Another program's shortcut of the same name stays as it is.

bool GetSpecialFolderPath(int csidl, std::wstring& path);
// A new shell-link object, or null.
IShellLinkW* CreateShellLink();
// False (nothing written) when a shortcut of that name exists that is not the installation's.
bool CreateShortcut(const std::wstring& target, const std::wstring& arguments,
                    const std::wstring& name, int csidl, const std::wstring& subFolder,
                    int iconIndex, bool folderIcon, const std::wstring& installFolder);
// Where the shortcut file is or would be; empty when target or name is empty or the
// special folder cannot be resolved.
std::wstring GetShortcutPath(const std::wstring& target, const std::wstring& name, int csidl,
                             const std::wstring& subFolder);
// True when the shortcut is gone or was never there; false when it is another program's.
bool DeleteShortcut(const std::wstring& target, const std::wstring& name, int csidl,
                    const std::wstring& subFolder, const std::wstring& installFolder);
// The name on the desktop, in the start menu and in the program-menu sub-folder, and the
// uninstaller's "Uninstall <name>" in the sub-folder.
void DeleteProductShortcuts(const std::wstring& target, const std::wstring& name,
                            const std::wstring& subFolder, const std::wstring& installFolder);

enum class ShortcutOwner { Missing, Installation, Other };
// Whose shortcut the file at path is: missing, one whose target lies in installFolder, or
// anything else (another target, unreadable, a link or a folder of that name).
ShortcutOwner FindShortcutOwner(const std::wstring& path, const std::wstring& installFolder);
// The same for a shortcut file already open (with read access).
bool IsShortcutOfInstallation(HANDLE file, const std::wstring& installFolder);
// Deletes the shortcut file at path only when it is the installation's; true when it is gone.
bool DeleteShortcutFile(const std::wstring& path, const std::wstring& installFolder);
// The folder is missing, or it holds at least one shortcut and every entry but its
// "Desktop.ini" is a shortcut file pointing into one of the roots. An empty folder, or one
// holding only a "Desktop.ini", is nobody's in particular and does not count.
bool IsShortcutFolderOf(const std::wstring& folder, const std::vector<std::wstring>& roots);
// Deletes every shortcut of the desktops, start menus and program-menu sub-folders whose
// target is the given path (compared normalised, ignoring case).
bool DeleteShortcutsToTarget(const std::wstring& target, const std::wstring& subFolder);
// The same for every shortcut whose target lies in the folder: all of an installation's
// shortcuts (its launcher's and its applications'), as a rename leaves them behind. A drive
// root is refused.
bool DeleteShortcutsIntoFolder(const std::wstring& folder, const std::wstring& subFolder);
