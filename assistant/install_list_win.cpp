#include "assistant/install_list_win.h"

#include "assistant/wide_text_win.h"
#include "foundation/file_helpers_win.h"
#include "foundation/install_dirs_win.h"

std::wstring NormalizedFolder(const std::wstring& folder)
{
    std::wstring normalized = folder;
    NormalizeFolderPath(normalized);
    return normalized;
}

int FindInInstallList(const std::wstring& regPath, const std::wstring& folder)
{
    CInstallDirs list;
    if (!list.Open(regPath, HKEY_LOCAL_MACHINE))
        return -1;
    return list.Find(folder);
}

bool ReadInstallList(const std::wstring& regPath, InstallDirEntries& entries)
{
    CInstallDirs list;
    if (!list.Open(regPath, HKEY_LOCAL_MACHINE))
        return false;
    list.Read();
    for (int i = 0; i < 10; ++i)
        entries[i] = Utf16(list.Entry(i));
    return true;
}

bool WriteInstallList(const std::wstring& regPath, const InstallDirEntries& entries)
{
    CInstallDirs list;
    list.Open(regPath, HKEY_LOCAL_MACHINE);
    for (int i = 0; i < 10; ++i)
        list.SetEntry(i, Wide(entries[i]));
    list.Write();
    return true;
}

bool RemoveFromInstallList(const std::wstring& regPath, const std::wstring& folder)
{
    CInstallDirs list;
    if (!list.Open(regPath, HKEY_LOCAL_MACHINE))
        return true; // no list: the folder is not listed
    return list.Remove(folder);
}

void DropMissingFromInstallList(const std::wstring& regPath)
{
    CInstallDirs list;
    if (list.Open(regPath, HKEY_LOCAL_MACHINE))
        list.DropMissing();
}
