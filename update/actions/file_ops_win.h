#pragma once
// Small file-system steps of the update engine's Windows side.
#include <string>

// In their own namespace: the foundation has helpers of the same names and other contracts.
namespace fileops {

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// Creates the folder and every missing parent; true when it exists afterwards.
bool CreateFolderPath(const std::wstring& folder);
// Deletes a file, clearing a read-only attribute first.
bool DeleteFileForce(const std::wstring& path);
// Removes a folder with everything in it. Junctions and symbolic links inside are removed as
// links; the walk never enters them. False when something is left.
bool RemoveFolderTree(const std::wstring& folder);
bool IsReparsePoint(const std::wstring& path);
// The temporary folder, ending with "\".
std::wstring GetTempFolder();
std::wstring GetRunningProgramPath();
std::wstring GetFolderPart(const std::wstring& path);
// "%d.%d.%d.%d" of the file's version resource; empty without one.
std::string GetFileVersionText(const std::wstring& path);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace fileops
