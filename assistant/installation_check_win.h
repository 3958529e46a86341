// Which folders the assistant may act on: the shape and system-folder checks against this
// machine's folders, and the registration check (listed, and equal to the InstallLocation of the
// administrators-only uninstall entry of its slot).
#pragma once

#include "foundation/tree_walker_win.h"

#include <string>
#include <vector>

// Shape, not a system or profile root, not below the Windows folder. An existing folder is also
// checked by its final path, so a junction on the way cannot lead into a system folder.
bool IsAllowedInstallFolderHere(const std::wstring& folder);

// The existing folder a new installation folder is made in: the same checks, except that a
// system or profile root itself (the program files) may hold it.
bool IsAllowedParentFolderHere(const std::wstring& folder);

// The folder exists and holds nothing.
bool IsMissingOrEmptyFolder(const std::wstring& folder);

// A registered installation: the folder is listed in the install-folder list of regPath (slot:
// its index), and the uninstall entry "<fullName> <slot>" names the same folder as its
// InstallLocation and regPath as its product key. An entry without a product key (written before
// entries named one) counts only in the exact form the installer writes and when the launcher in
// its folder carries regPath in its configuration; it then gets its product key and final path.
// A folder that is not listed (a failed list write) is registered by an entry of regPath that
// names it and records its final path; its slot is that of the entry.
// When the folder exists, it must still be where it was installed (see IsInstalledRoot).
bool FindRegisteredInstallation(const std::wstring& regPath, const std::wstring& fullName,
                                const std::wstring& folder, int& slot);
// The uninstall entry at keyPath (under HKEY_LOCAL_MACHINE) is that of the installation in
// folder of product regPath, by the rule above (an older entry recognised is completed).
bool IsEntryOfInstallation(const std::wstring& keyPath, const std::wstring& folder,
                           const std::wstring& regPath);
// The folders of every registered installation of the product.
std::vector<std::wstring> RegisteredFolders(const std::wstring& regPath,
                                            const std::wstring& fullName);
// The installation in folder may write its uninstall entry at keyPath: there is none, it is
// this installation's, or it is this product's (its "ProductKey" names regPath). Another
// product's entry of the same name is never replaced.
bool MayWriteUninstallEntry(const std::wstring& keyPath, const std::wstring& folder,
                            const std::wstring& regPath);

// The walker's root is the installation of entry "<fullName> <slot>" where it was installed:
// its final path is the recorded one (an entry without the record: its InstallLocation). A link
// put above the folder later leads elsewhere and is refused.
bool IsInstalledRoot(const std::wstring& fullName, int slot, const CTreeWalker& walker);

// A REG_SZ value of HKEY_LOCAL_MACHINE\keyPath, at most maxChars characters.
bool ReadMachineString(const std::wstring& keyPath, const wchar_t* valueName, size_t maxChars,
                       std::wstring& value);

// The folder of a special folder id (CSIDL), empty when it has none.
std::wstring SpecialFolder(int csidl);

// The folder lies in one of the Startup folders (all users or the current user).
bool IsStartupFolder(const std::wstring& folder);

// The desktop of the launcher's account (the process's token) or the common desktop.
bool IsDesktopFolder(const std::wstring& folder, unsigned long launcherProcessId);

// A product key that may get this product's access rights: one whose install-folder list names a
// folder registered under that key and full name, or one the launcher's account can already
// change in every way (its rights then grant nothing new), or a new one where a product key may
// be made: right in SOFTWARE, in a key where the launcher's account may add keys itself, or
// beside another product key of this launcher. A registry link anywhere on the path is refused.
bool IsOwnProductKeyOrNew(const std::wstring& regPath, const std::wstring& fullName,
                          unsigned long launcherProcessId);

// A folder anyone may be given a new installation folder in: a drive root or a program files
// folder (by its final path).
bool IsSharedInstallRoot(const std::wstring& finalPath);

// The launcher's account (the process's token) may already add a folder to the held folder
// (opened with READ_CONTROL): a folder made there for it grants it nothing it could not take.
bool LauncherMayAddFolder(HANDLE folder, unsigned long launcherProcessId);

// Paths compared by the file system's rule (ordinal, ignoring case); trailing "\" ignored.
bool SamePath(const std::wstring& a, const std::wstring& b);
bool IsPathSameOrBelow(const std::wstring& path, const std::wstring& root);
