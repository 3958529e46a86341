// The install-folder list of a product key, as the assistant uses it.
#pragma once

#include "assistant/install_slot.h"

#include <string>

// The folder as the list stores it (quotes removed, "/" as "\", no doubled "\").
std::wstring NormalizedFolder(const std::wstring& folder);
// Index of the folder in the list of regPath, -1 when not listed or the key cannot be opened.
int FindInInstallList(const std::wstring& regPath, const std::wstring& folder);
bool ReadInstallList(const std::wstring& regPath, InstallDirEntries& entries);
// Writes all ten entries, creating the product key when needed.
bool WriteInstallList(const std::wstring& regPath, const InstallDirEntries& entries);
// True when the folder is not listed afterwards.
bool RemoveFromInstallList(const std::wstring& regPath, const std::wstring& folder);
// Empties the entries whose folders are gone or empty.
void DropMissingFromInstallList(const std::wstring& regPath);
