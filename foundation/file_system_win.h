#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "foundation/app_list_record.h"

class CLogImplW;
// The launcher log of the process, for helpers that log without a controller; null when
// there is none.
extern CLogImplW* g_pLog;

bool IsDirectory(const std::wstring& path);
bool FileExists(const std::wstring& path);
// True when the path is no folder, cannot be listed, or holds nothing.
bool IsFolderEmpty(const std::wstring& path);
bool RemoveTrailingBackslash(std::wstring& path);
// Creates every missing folder of the path; rewrites the path in place.
bool CreateDirectoryPath(std::wstring& path);
// Deletes the folder's files and sub-folders. Links (junctions, symbolic links) are
// removed as links; what they point to is never entered.
bool DeleteDirectoryContents(const std::wstring& folder);
bool RemoveDirectoryTree(const std::wstring& folder);
// Adds the number of files and sub-folders below the folder (links count as one entry and
// are not entered). A `stopped` that turns true ends the walk early.
void CountFolderEntries(const std::wstring& folder, unsigned long& counter,
                        const std::function<bool()>& stopped = std::function<bool()>());
// Calls `visit` for every entry of the folder except "." and ".."; stops as soon as `visit`
// returns false. False when the folder cannot be listed.
bool ForEachFolderEntry(const std::wstring& folder,
                        const std::function<bool(const WIN32_FIND_DATAW&)>& visit);
std::wstring GetTempDirectory();
// Creates a new, empty folder of its own in the temporary folder ("<prefix><unique>"), never
// one that existed before; its path without a trailing "\", or empty.
std::wstring CreatePrivateTempFolder(const std::wstring& prefix);
// Copies through a temporary file next to the target, then replaces the target, so the
// target is either the old or the complete new file. False when the source is missing.
bool CopyFileReplace(const std::wstring& source, const std::wstring& target);
bool DeleteFileForce(const std::wstring& path);
bool DeleteFileOnReboot(const std::wstring& path);
bool ReadAppList(const std::wstring& folder, std::vector<AppListRecord>& records);
bool FindExistingParent(std::wstring& path);

// The running program's file, whatever the length of its path.
std::wstring GetModuleFilePath();
// A full, canonical path (as GetModuleFileNameW or GetFullPathNameW give it) in the "\\?\"
// form that file functions accept beyond MAX_PATH characters, when it is that long; shorter
// paths are returned as they are.
std::wstring ExtendedLengthPath(const std::wstring& path);
std::wstring GetModuleDirectory();
