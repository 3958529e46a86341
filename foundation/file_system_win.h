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
// are not entered).
void CountFolderEntries(const std::wstring& folder, unsigned long& counter);
// Calls `visit` for every entry of the folder except "." and ".."; stops as soon as `visit`
// returns false. False when the folder cannot be listed.
bool ForEachFolderEntry(const std::wstring& folder,
                        const std::function<bool(const WIN32_FIND_DATAW&)>& visit);
std::wstring GetTempDirectory();
// Copies through a temporary file next to the target, then replaces the target, so the
// target is either the old or the complete new file. False when the source is missing.
bool CopyFileReplace(const std::wstring& source, const std::wstring& target);
bool DeleteFileForce(const std::wstring& path);
bool DeleteFileOnReboot(const std::wstring& path);
bool ReadAppList(const std::wstring& folder, std::vector<AppListRecord>& records);
bool FindExistingParent(std::wstring& path);

std::wstring GetModuleFilePath();
std::wstring GetModuleDirectory();
