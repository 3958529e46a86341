// Checks on the paths, keys and names the launcher sends before the assistant acts on them
// with administrator rights.
#pragma once

#include <string>
#include <vector>

// A product key: "SOFTWARE\<name>[\...]" with plain components, outside the keys of the system
// (Microsoft, Classes, Policies, WOW6432Node).
bool IsAllowedProductRegPath(const std::u16string& regPath);

// One file or folder name: not empty, not "." or "..", none of \ / : * ? " < > |, no control
// characters, no trailing dot or blank (the file system drops those, so "x." names "x").
bool IsPlainComponentName(const std::u16string& name);

// A shortcut name or Programs sub-folder: a plain component that is not a Startup folder.
bool IsAllowedShortcutName(const std::u16string& name);

// A path below the installation folder: plain components separated by "\", no drive,
// no leading "\", no "." or "..".
bool IsSafeRelativePath(const std::u16string& path);

// The shape of an installation folder: "X:\a[\b...]" with plain components.
bool IsAbsoluteFolderShape(const std::u16string& folder);

// path equals root or lies below it (ASCII letters compared without case; callers fold other
// letters before).
bool IsSameOrBelow(const std::u16string& path, const std::u16string& root);
// path lies strictly below folder.
bool IsStrictlyBelow(const std::u16string& path, const std::u16string& folder);

// An installation folder the assistant may act on: the right shape, not one of the exact
// roots (profile roots, Program Files ...) and not at or below one of the tree roots
// (the Windows folder).
bool IsAllowedInstallFolder(const std::u16string& folder,
                            const std::vector<std::u16string>& forbiddenExact,
                            const std::vector<std::u16string>& forbiddenTrees);

// The new folder of a rename: the same parent as the old one and a plain last component.
bool IsAllowedRenameTarget(const std::u16string& oldFolder, const std::u16string& newFolder);
