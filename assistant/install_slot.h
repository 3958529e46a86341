// Choice of the installation slot and of the list entry the folder is stored in. Both use the
// same index, so the uninstall entry "<full name> <slot>" always names the folder's own entry.
#pragma once

#include <array>
#include <string>

using InstallDirEntries = std::array<std::u16string, 10>;

// listedIndex: where the folder is listed now (-1: not listed). A new installation takes its
// listed index or the first entry shorter than 3 characters; an existing one must be listed.
// Returns -1 when there is no slot.
int ChooseInstallSlot(const InstallDirEntries& entries, int listedIndex, bool isNew);

// Puts the folder into entry `slot` unless it is listed already. The entry must hold the folder
// or be shorter than 3 characters. Returns false when neither holds.
bool PlaceFolderInSlot(InstallDirEntries& entries, const std::u16string& folder, int slot);
