#pragma once

#include <windows.h>
#include <shlobj.h>

#include <string>

// Shortcut files (".lnk") in the shell's special folders. Each call initialises COM for
// itself. Shortcut and sub-folder names are single path components; anything else is
// refused.

bool GetSpecialFolderPath(int csidl, std::wstring& path);
// A new shell-link object, or null.
IShellLinkW* CreateShellLink();
bool CreateShortcut(const std::wstring& target, const std::wstring& arguments,
                    const std::wstring& name, int csidl, const std::wstring& subFolder,
                    int iconIndex, bool folderIcon);
// Where the shortcut file is or would be; empty when target or name is empty or the
// special folder cannot be resolved.
std::wstring GetShortcutPath(const std::wstring& target, const std::wstring& name, int csidl,
                             const std::wstring& subFolder);
bool DeleteShortcut(const std::wstring& target, const std::wstring& name, int csidl,
                    const std::wstring& subFolder);
// The name on the desktop, in the start menu and in the program-menu sub-folder, and the
// uninstaller's "Uninstall <name>" in the sub-folder.
void DeleteProductShortcuts(const std::wstring& target, const std::wstring& name,
                            const std::wstring& subFolder);
// Deletes every shortcut of the desktops, start menus and program-menu sub-folders whose
// target is the given path (compared normalised, ignoring case).
bool DeleteShortcutsToTarget(const std::wstring& target, const std::wstring& subFolder);
