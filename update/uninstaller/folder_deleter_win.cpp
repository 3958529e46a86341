/*
 * Counts the entries of a folder tree and deletes them, running the callback after each handled
 * entry so that a caller can compare both numbers as progress. DeleteFolderTree stores the kept
 * name and starts DeleteFolderContents, which calls itself for sub-folders and spares that name at
 * every depth. The atomic stop flag is tested between entries and may be set from another thread.
 */
#include "update/uninstaller/folder_deleter_win.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "foundation/file_system_win.h"

namespace {

// DeleteFileW refuses a read-only file, so that attribute has to go first.
void DeleteFileClearingReadOnly(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
    DeleteFileW(path.c_str());
}

} // namespace

int32_t CFolderDeleter::CountFolderFiles(const std::wstring& folder)
{
    if (m_bStop || folder.size() <= 3)
        return 0;
    unsigned long count = 0;
    CountFolderEntries(folder, count, [this] { return m_bStop.load(); });
    return static_cast<int32_t>(std::min<unsigned long>(count, INT32_MAX));
}

bool CFolderDeleter::DeleteFolderTree(const std::wstring& folder, const std::wstring& keptName)
{
    if (keptName.size() < 4)
        return false;
    // The name stays set after the return, so a later direct call of DeleteFolderContents spares
    // the same files.
    m_keptName = keptName;
    const bool deleted = DeleteFolderContents(folder);
    // A stop also returns true, with the kept file and the folder still in place.
    if (m_bStop)
        return true;
    if (!deleted)
        return false;
    const std::wstring kept = folder + L"\\" + keptName;
    DeleteFileClearingReadOnly(kept, GetFileAttributesW(kept.c_str()));
    RemoveDirectoryW(folder.c_str());
    return true;
}

bool CFolderDeleter::DeleteFolderContents(const std::wstring& folder)
{
    if (m_bStop)
        return true;
    if (folder.size() <= 3)
        return false;
    ForEachFolderEntry(folder, [&](const WIN32_FIND_DATAW& data) {
        if (m_bStop)
            return false;
        const std::wstring path = folder + L"\\" + data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            // Junctions and symbolic links go as links; what they point to is never entered.
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveDirectoryW(path.c_str());
            else
                DeleteFileClearingReadOnly(path, data.dwFileAttributes);
        } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // The contents go first, as RemoveDirectoryW takes only empty folders; one holding a
            // kept file stays.
            DeleteFolderContents(path);
            RemoveDirectoryW(path.c_str());
        } else if (CompareStringOrdinal(data.cFileName, -1, m_keptName.c_str(), -1, TRUE) !=
                   CSTR_EQUAL) {
            DeleteFileClearingReadOnly(path, data.dwFileAttributes);
        }
        if (m_callback)
            m_callback();
        return true;
    });
    return true;
}
