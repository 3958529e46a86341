/*
 * Builds, judges and deletes ".lnk" files through the shell's link objects. CreateShortcut,
 * GetShortcutPath and DeleteShortcut make one file path from a special folder, an optional
 * sub-folder and a name, while DeleteMatchingShortcuts searches the folders and picks files by
 * stored target. Before a file is overwritten or deleted, its bytes are read from an open handle,
 * loaded into a fresh link object and the target in them compared with the install folder. COM
 * must be ready before a link object is made, and a CComScope is declared ahead of the CComRelease
 * holders so that the objects are released before COM is closed.
 */
#include "foundation/shortcuts_win.h"

#include <functional>
#include <vector>

#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"

namespace {

const DWORD kShellLinkContext =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
// The shell keeps a folder's custom icon in this file, so it does not count as content when a
// folder is judged unused or its owner is looked for.
const wchar_t kDesktopIni[] = L"Desktop.ini";

// COM for the duration of one call.
class CComScope {
public:
    CComScope() : m_result(::CoInitialize(nullptr)) {}
    ~CComScope()
    {
        // S_FALSE (COM already initialised on this thread) is a success too and needs its own
        // CoUninitialize, so scopes can nest, as when CreateShortcut calls GetSpecialFolderPath.
        // RPC_E_CHANGED_MODE added no reference, so nothing is undone for it.
        if (SUCCEEDED(m_result))
            ::CoUninitialize();
    }
    // A thread already in another apartment model can still use the shell objects.
    bool IsReady() const { return SUCCEEDED(m_result) || m_result == RPC_E_CHANGED_MODE; }

private:
    HRESULT m_result;
};

template <class T>
class CComRelease {
public:
    // Takes over the caller's reference without an AddRef; the destructor gives back that one
    // reference.
    explicit CComRelease(T* object = nullptr) : m_object(object) {}
    ~CComRelease()
    {
        if (m_object)
            m_object->Release();
    }
    T* Get() const { return m_object; }
    // For calls that return an object through a pointer. It does not release what is already held,
    // so use it only on an empty holder.
    T** Out() { return &m_object; }
    T* operator->() const { return m_object; }

private:
    T* m_object;
};

bool IsAcceptedSubFolder(const std::wstring& subFolder)
{
    return subFolder.empty() || IsSinglePathComponent(subFolder);
}

std::wstring ShortcutFolder(const std::wstring& special, const std::wstring& subFolder)
{
    return subFolder.empty() ? special : special + L"\\" + subFolder;
}

// Gives the folder an icon through the shell. A system without the function counts as success, so
// a missing icon feature does not fail CreateShortcut; only a failed call returns false.
bool SetFolderIcon(const std::wstring& folder, const std::wstring& iconFile, int iconIndex)
{
    using CustomSettingsFn = HRESULT(WINAPI*)(LPSHFOLDERCUSTOMSETTINGS, PCWSTR, DWORD);
    HMODULE shell = ::GetModuleHandleW(L"shell32.dll");
    if (!shell)
        shell = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell)
        return true; // not available: nothing to do
    // The function is looked up under its wide name first and then under the name without a
    // suffix, since either may be the one exported.
    FARPROC proc = ::GetProcAddress(shell, "SHGetSetFolderCustomSettingsW");
    if (!proc)
        proc = ::GetProcAddress(shell, "SHGetSetFolderCustomSettings");
    if (!proc)
        return true;
    auto customSettings = reinterpret_cast<CustomSettingsFn>(reinterpret_cast<void*>(proc));
    SHFOLDERCUSTOMSETTINGS settings = {};
    settings.dwSize = sizeof(settings);
    settings.dwMask = FCSM_ICONFILE;
    // The structure wants a writable string pointer, so it gets a local copy that lives until the
    // call returns.
    std::wstring icon = iconFile;
    settings.pszIconFile = &icon[0];
    settings.cchIconFile = 0;
    settings.iIconIndex = iconIndex;
    return SUCCEEDED(customSettings(&settings, folder.c_str(), FCS_FORCEWRITE));
}

// A program-menu sub-folder that holds nothing but "Desktop.ini" goes, and then an empty one.
void RemoveSubFolderIfUnused(const std::wstring& folder)
{
    std::wstring ini = folder + L"\\" + kDesktopIni;
    unsigned long entries = 0;
    CountFolderEntries(folder, entries);
    // One entry in all and Desktop.ini present means that entry is Desktop.ini; with a second
    // entry the folder stays. The length test keeps a drive root such as "C:\" (3 characters) away
    // from the tree removal. Attributes are reset first because a read-only file cannot be
    // deleted.
    if (::GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES && entries == 1 &&
        folder.size() > 3) {
        ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
        RemoveDirectoryTree(folder);
    }
    // Covers a folder that never had a Desktop.ini. RemoveDirectoryW refuses a folder that has
    // gained an entry since the test.
    if (IsDirectory(folder) && IsFolderEmpty(folder))
        ::RemoveDirectoryW(folder.c_str());
}

// A shortcut file is a few kilobytes; anything far larger is not one.
const DWORD kMaxShortcutBytes = 1024 * 1024;

std::wstring WithoutTrailingSlashes(std::wstring path)
{
    // Stops at three characters so that "C:\" keeps the slash that makes it a root; "C:\Games\"
    // becomes "C:\Games".
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return path;
}

// The absolute form of path with "." and ".." resolved and separators normalised; empty when
// it cannot be made.
std::wstring ResolvedPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH * 2] = {};
    DWORD length = ::GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
    // With too small a buffer GetFullPathNameW returns the size it needs, which is at least the
    // 520 characters offered here, so such a length means failure and not a cut-off path.
    if (path.empty() || length == 0 || length >= MAX_PATH * 2)
        return std::wstring();
    std::wstring resolved(full, length);
    NormalizeFolderPath(resolved);
    return WithoutTrailingSlashes(resolved);
}

// path lies in folder (both absolute, compared resolved).
bool IsPathInFolder(const std::wstring& path, const std::wstring& folder)
{
    std::wstring resolved = ResolvedPath(path);
    std::wstring base = ResolvedPath(folder);
    // The character after the base must be a separator: for "C:\Games\App" (12 characters) index
    // 12 of "C:\Games\App\run.exe" is a backslash, but in "C:\Games\App2\run.exe" it is "2". A
    // root base already ends in its separator. The length test comes first, which keeps the index
    // in range and means a folder does not lie in itself. An unresolved path lies nowhere.
    if (resolved.empty() || base.size() < 3 || resolved.size() <= base.size() ||
        (resolved[base.size()] != L'\\' && base.back() != L'\\'))
        return false;
    return ::CompareStringOrdinal(resolved.c_str(), static_cast<int>(base.size()), base.c_str(),
                                  static_cast<int>(base.size()), TRUE) == CSTR_EQUAL;
}

// Reads from the handle's current position, so the handle must be freshly opened; a second call on
// it would find nothing left. Empty files, files above the limit and short reads all fail.
bool ReadSmallFile(HANDLE file, std::string& bytes)
{
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size) || size.QuadPart <= 0 || size.QuadPart > kMaxShortcutBytes)
        return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD got = 0;
    return ::ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) &&
           got == bytes.size();
}

// The target a shortcut's bytes name; empty when they are no shortcut or name no file path.
std::wstring StoredTarget(const std::string& bytes)
{
    // CreateStreamOnHGlobal needs a movable block. The link is loaded from these bytes and not
    // from a path, so the target judged is that of the file the caller holds open. The caller must
    // have COM ready.
    HGLOBAL memory = ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return std::wstring();
    void* at = ::GlobalLock(memory);
    if (!at) {
        ::GlobalFree(memory);
        return std::wstring();
    }
    memcpy(at, bytes.data(), bytes.size());
    ::GlobalUnlock(memory);
    CComRelease<IStream> stream;
    // TRUE hands the block to the stream, which frees it on its last release. Only when this call
    // fails is the block still ours to free.
    if (FAILED(::CreateStreamOnHGlobal(memory, TRUE, stream.Out()))) {
        ::GlobalFree(memory);
        return std::wstring();
    }
    CComRelease<IShellLinkW> link(CreateShellLink());
    CComRelease<IPersistStream> persist;
    if (!link.Get() ||
        FAILED(link->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(persist.Out()))) ||
        FAILED(persist->Load(stream.Get())))
        return std::wstring();
    wchar_t path[MAX_PATH] = {};
    // The raw path is the one stored, with environment variables left unexpanded. A link without a
    // file path gives S_FALSE, which FAILED would let through, hence the test for S_OK.
    if (link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH) != S_OK)
        return std::wstring();
    return path;
}

// Opens a shortcut file itself (never what a link of that name leads to) for reading and
// deleting; nobody can delete or rename it while it is open.
HANDLE OpenShortcutFile(const std::wstring& path)
{
    // DELETE access is what lets DeleteShortcutFile mark the file through this handle. Sharing
    // only reads also keeps writers out, so the bytes checked cannot change before the handle is
    // closed. If another program has the file open for writing, the open fails and the shortcut is
    // not treated as ours.
    return ::CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool IsMissingFileError(DWORD error)
{
    // The second code means a folder on the way is missing, so the file is too. Other errors, such
    // as denied access, do not prove absence. Callers must pass GetLastError before another call
    // changes it.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

// Resolves the folder through its item list, which is freed here. A folder without a file system
// path fails, and path is left unchanged on failure.
bool GetSpecialFolderPath(int csidl, std::wstring& path)
{
    CComScope com;
    if (!com.IsReady())
        return false;
    PIDLIST_ABSOLUTE items = nullptr;
    if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl, &items)) || !items)
        return false;
    wchar_t buffer[MAX_PATH] = {};
    BOOL resolved = ::SHGetPathFromIDListW(items, buffer);
    ::CoTaskMemFree(items);
    if (!resolved || buffer[0] == 0)
        return false;
    path = buffer;
    return true;
}

// The caller must have COM initialised and owns the returned reference.
IShellLinkW* CreateShellLink()
{
    IShellLinkW* link = nullptr;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, kShellLinkContext, IID_IShellLinkW,
                                  reinterpret_cast<void**>(&link))))
        return nullptr;
    return link;
}

// The link is completed in memory first, then the folder is made, the owner of an existing file
// checked and the file saved, so a link that cannot be built leaves the disk untouched.
bool CreateShortcut(const std::wstring& target, const std::wstring& arguments,
                    const std::wstring& name, int csidl, const std::wstring& subFolder,
                    int iconIndex, bool folderIcon, const std::wstring& installFolder)
{
    if (target.empty() || !IsSinglePathComponent(name) || !IsAcceptedSubFolder(subFolder))
        return false;
    CComScope com;
    if (!com.IsReady())
        return false;
    std::wstring special;
    if (!GetSpecialFolderPath(csidl, special))
        return false;

    size_t cut = target.rfind(L'\\');
    if (cut == std::wstring::npos)
        cut = target.rfind(L'/');
    // "C:\Games\App\run.exe" gives "C:\Games\App"; a target without a separator gives an empty
    // string and no working folder is set.
    std::wstring workingFolder = cut == std::wstring::npos ? std::wstring() : target.substr(0, cut);

    CComRelease<IShellLinkW> link(CreateShellLink());
    if (!link.Get() || FAILED(link->SetPath(target.c_str())))
        return false;
    if (!workingFolder.empty())
        link->SetWorkingDirectory(workingFolder.c_str());
    link->SetIconLocation(target.c_str(), iconIndex);
    if (FAILED(link->SetArguments(arguments.c_str())))
        return false;

    CComRelease<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))))
        return false;
    std::wstring folder = ShortcutFolder(special, subFolder);
    // An existing folder is the normal case. Only the last level is created, so the special folder
    // must already be there.
    if (!::CreateDirectoryW(folder.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    std::wstring path = folder + L"\\" + name + L".lnk";
    // Must come before Save, which would overwrite the file. Missing and Installation both go on.
    if (FindShortcutOwner(path, installFolder) == ShortcutOwner::Other)
        return false;
    if (FAILED(file->Save(path.c_str(), TRUE)))
        return false;
    // The shortcut is already saved here, so false from this step speaks only of the icon. Without
    // a sub-folder the icon would land on the special folder itself, so it is skipped.
    if (folderIcon && !subFolder.empty())
        return SetFolderIcon(folder, target, iconIndex);
    return true;
}

// Refuses the same input and joins the path in the same way as CreateShortcut, so both name the
// same file. The target is only tested for being empty.
std::wstring GetShortcutPath(const std::wstring& target, const std::wstring& name, int csidl,
                             const std::wstring& subFolder)
{
    if (target.empty() || !IsSinglePathComponent(name) || !IsAcceptedSubFolder(subFolder))
        return std::wstring();
    std::wstring special;
    if (!GetSpecialFolderPath(csidl, special))
        return std::wstring();
    return ShortcutFolder(special, subFolder) + L"\\" + name + L".lnk";
}

// The file is found by name and judged by installFolder; its stored target need not equal target.
bool DeleteShortcut(const std::wstring& target, const std::wstring& name, int csidl,
                    const std::wstring& subFolder, const std::wstring& installFolder)
{
    if (target.empty() || !IsSinglePathComponent(name) || !IsAcceptedSubFolder(subFolder))
        return false;
    CComScope com;
    if (!com.IsReady())
        return false;
    std::wstring special;
    if (!GetSpecialFolderPath(csidl, special))
        return false;
    CComRelease<IShellLinkW> link(CreateShellLink());
    if (!link.Get() || FAILED(link->SetPath(target.c_str())))
        return false;

    std::wstring folder = ShortcutFolder(special, subFolder);
    bool gone = DeleteShortcutFile(folder + L"\\" + name + L".lnk", installFolder);
    // Runs whatever became of the file, because the folder is judged by its own contents: a
    // shortcut that was refused is still an entry and keeps it.
    if (!subFolder.empty())
        RemoveSubFolderIfUnused(folder);
    return gone;
}

// Results are dropped so that one failure does not stop the rest. The two calls on the sub-folder
// each try to remove it, so whichever takes the last shortcut also clears the folder.
void DeleteProductShortcuts(const std::wstring& target, const std::wstring& name,
                            const std::wstring& subFolder, const std::wstring& installFolder)
{
    DeleteShortcut(target, name, CSIDL_DESKTOP, L"", installFolder);
    DeleteShortcut(target, name, CSIDL_STARTMENU, L"", installFolder);
    DeleteShortcut(target, name, CSIDL_PROGRAMS, subFolder, installFolder);
    DeleteShortcut(target, L"Uninstall " + name, CSIDL_PROGRAMS, subFolder, installFolder);
}

// The handle must be at the start of the file and stays open for the caller. Unreadable bytes or
// an empty target give false.
bool IsShortcutOfInstallation(HANDLE file, const std::wstring& installFolder)
{
    CComScope com;
    std::string bytes;
    if (!com.IsReady() || !ReadSmallFile(file, bytes))
        return false;
    return IsPathInFolder(StoredTarget(bytes), installFolder);
}

ShortcutOwner FindShortcutOwner(const std::wstring& path, const std::wstring& installFolder)
{
    DWORD listed = ::GetFileAttributesW(path.c_str());
    if (listed == INVALID_FILE_ATTRIBUTES && IsMissingFileError(::GetLastError()))
        return ShortcutOwner::Missing;
    // A link of that name is nobody's shortcut file (Wine opens what a link leads to even when
    // asked for the link, so the name's own attributes are looked at first).
    if (listed == INVALID_FILE_ATTRIBUTES ||
        (listed & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return ShortcutOwner::Other;
    HANDLE file = OpenShortcutFile(path);
    // The file can vanish between the look at its name and the open, which still counts as
    // missing.
    if (file == INVALID_HANDLE_VALUE)
        return IsMissingFileError(::GetLastError()) ? ShortcutOwner::Missing : ShortcutOwner::Other;
    BY_HANDLE_FILE_INFORMATION info;
    // The attributes are read again from the handle, since the name may have come to mean
    // something else since the first look. Contents are read only once this is known to be a plain
    // file.
    bool ours =
        ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        IsShortcutOfInstallation(file, installFolder);
    ::CloseHandle(file);
    return ours ? ShortcutOwner::Installation : ShortcutOwner::Other;
}

bool DeleteShortcutFile(const std::wstring& path, const std::wstring& installFolder)
{
    DWORD listed = ::GetFileAttributesW(path.c_str());
    if (listed == INVALID_FILE_ATTRIBUTES && IsMissingFileError(::GetLastError()))
        return true;
    if (listed == INVALID_FILE_ATTRIBUTES ||
        (listed & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    HANDLE file = OpenShortcutFile(path);
    if (file == INVALID_HANDLE_VALUE)
        return IsMissingFileError(::GetLastError());
    // Checked and deleted on the same handle: the file read is the file deleted.
    BY_HANDLE_FILE_INFORMATION info;
    // Marks the file for deletion; it goes when the handle is closed. The chain below stops at the
    // first failed test, so the mark is set only after ownership is proved.
    FILE_DISPOSITION_INFO disposition = {TRUE};
    bool deleted =
        ::GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
        IsShortcutOfInstallation(file, installFolder) &&
        ::SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof(disposition));
    ::CloseHandle(file);
    return deleted;
}

bool IsShortcutFolderOf(const std::wstring& folder, const std::vector<std::wstring>& roots)
{
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((folder + L"\\*").c_str(), &data);
    // Success here needs the folder to be absent; one that exists but cannot be listed is not
    // claimed.
    if (find == INVALID_HANDLE_VALUE)
        return ::GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES;
    bool all = true;
    bool any = false;
    do {
        std::wstring name = data.cFileName;
        // In a do-while loop, continue jumps to the condition, so the search still moves on to the
        // next entry.
        if (name == L"." || name == L".." || ::lstrcmpiW(name.c_str(), kDesktopIni) == 0)
            continue;
        bool ours = false;
        for (const std::wstring& root : roots) {
            if (FindShortcutOwner(folder + L"\\" + name, root) == ShortcutOwner::Installation)
                ours = true;
        }
        all = all && ours;
        any = true;
    } while (all && ::FindNextFileW(find, &data));
    ::FindClose(find);
    // With no entry counted, all is still true, so any is what turns down an empty folder. One
    // foreign entry clears all and ends the search early.
    return all && any;
}

namespace {

// Deletes the shortcuts of the desktops, start menus and program-menu sub-folders whose stored
// target `matches`, each only when it points into `owner` (checked again on the opened file).
bool DeleteMatchingShortcuts(const std::wstring& subFolder,
                             const std::function<bool(const std::wstring&)>& matches,
                             const std::wstring& owner)
{
    if (!IsAcceptedSubFolder(subFolder))
        return false;
    CComScope com;
    if (!com.IsReady())
        return false;

    struct Place {
        int csidl;
        bool programMenu;
    };
    const Place places[] = {{CSIDL_DESKTOP, false},          {CSIDL_COMMON_DESKTOPDIRECTORY, false},
                            {CSIDL_COMMON_STARTMENU, false}, {CSIDL_STARTMENU, false},
                            {CSIDL_COMMON_PROGRAMS, true},   {CSIDL_PROGRAMS, true}};

    // One link object serves every file: each Load replaces what the one before it left.
    CComRelease<IShellLinkW> link(CreateShellLink());
    if (!link.Get())
        return false;
    CComRelease<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(file.Out()))))
        return false;

    // Holds the outcome of the latest Load only: a failed one is skipped, and a later success sets
    // it back to true. It stays true when no shortcut is found.
    bool lastResult = true;
    std::vector<std::wstring> emptied;
    for (const Place& place : places) {
        std::wstring folder;
        if (!GetSpecialFolderPath(place.csidl, folder))
            continue;
        // With an empty subFolder this names the program menu itself, whose shortcuts are then
        // searched too.
        if (place.programMenu)
            folder += L"\\" + subFolder;
        if (folder.empty() || folder.back() != L'\\')
            folder += L'\\';
        if (folder.size() <= 3)
            continue;

        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((folder + L"*.lnk").c_str(), &data);
        if (find == INVALID_HANDLE_VALUE)
            continue;
        bool deletedHere = false;
        do {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                continue;
            std::wstring path = folder + data.cFileName;
            lastResult = SUCCEEDED(file->Load(path.c_str(), STGM_READ));
            if (!lastResult)
                continue;
            wchar_t stored[MAX_PATH] = {};
            // S_FALSE (no path) passes this test but leaves the buffer empty, and the empty check
            // below drops it.
            if (FAILED(link->GetPath(stored, MAX_PATH, nullptr, 0)))
                continue;
            std::wstring storedPath = stored;
            NormalizeFolderPath(storedPath);
            // The match uses the path from the loaded link; DeleteShortcutFile then opens the file
            // again and tests its stored target against owner, so a file must pass both.
            if (!storedPath.empty() && matches(storedPath) && DeleteShortcutFile(path, owner))
                deletedHere = true;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);

        // Only a named sub-folder may go, never the program menu itself.
        if (deletedHere && place.programMenu && !subFolder.empty()) {
            // The folder ends in a backslash here, which is cut off for the folder calls. The rule
            // for Desktop.ini is that of RemoveSubFolderIfUnused.
            std::wstring sub = folder.substr(0, folder.size() - 1);
            std::wstring ini = folder + kDesktopIni;
            unsigned long entries = 0;
            CountFolderEntries(sub, entries);
            if (::GetFileAttributesW(ini.c_str()) != INVALID_FILE_ATTRIBUTES && entries == 1) {
                ::SetFileAttributesW(sub.c_str(), FILE_ATTRIBUTE_NORMAL);
                ::SetFileAttributesW(ini.c_str(), FILE_ATTRIBUTE_NORMAL);
                RemoveDirectoryTree(sub);
            }
            if (IsFolderEmpty(sub))
                emptied.push_back(sub);
        }
    }
    // Runs after all places are searched; a folder that is already gone or no longer empty just
    // makes the call fail.
    for (const std::wstring& folder : emptied)
        ::RemoveDirectoryW(folder.c_str());
    ::SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return lastResult;
}

} // namespace

bool DeleteShortcutsToTarget(const std::wstring& target, const std::wstring& subFolder)
{
    if (target.empty())
        return false;
    std::wstring wanted = target;
    NormalizeFolderPath(wanted);
    // Both sides of the comparison have gone through NormalizeFolderPath. The lambda refers to the
    // local string, which outlives the call.
    return DeleteMatchingShortcuts(
        subFolder,
        [&wanted](const std::wstring& stored) {
            return ::lstrcmpiW(stored.c_str(), wanted.c_str()) == 0;
        },
        GetDirectoryPart(wanted));
}

bool DeleteShortcutsIntoFolder(const std::wstring& folder, const std::wstring& subFolder)
{
    // Refuses a root such as "C:\" (3 characters) and also a path that cannot be resolved, which
    // comes back empty.
    if (ResolvedPath(folder).size() <= 3)
        return false;
    return DeleteMatchingShortcuts(
        subFolder, [&folder](const std::wstring& stored) { return IsPathInFolder(stored, folder); },
        folder);
}
