/*
 * Wraps Win32 file and folder work: checks, listing, creating, copying and deleting, plus the
 * application list and the program's own path. Deleting and counting whole trees is handed to
 * CTreeWalker, opened for the access needed, while a single folder is listed through
 * ForEachFolderEntry with a handle that closes itself. Paths are joined without doubling a
 * backslash, and several functions rewrite the path they are given. The log pointer is shared by
 * the process and may be null.
 */
#include "foundation/file_system_win.h"

#include "foundation/log_writer.h"
#include "foundation/path_rules.h"
#include "foundation/app_list_record.h"
#include "foundation/tree_walker_win.h"

CLogImplW* g_pLog = nullptr;

namespace {

const wchar_t kAppListName[] = L"applist.dat";
// applist.dat holds a few records; anything far larger is not ours.
const ULONGLONG kAppListMaxBytes = 16ull * 1024 * 1024;
const DWORD kCopyChunk = 64 * 1024;

bool IsDotEntry(const wchar_t* name)
{
    return (name[0] == L'.' && name[1] == 0) ||
           (name[0] == L'.' && name[1] == L'.' && name[2] == 0);
}

// Owner of a FindFirstFileW search handle.
class CFindHandle {
public:
    explicit CFindHandle(HANDLE handle) : m_handle(handle) {}
    ~CFindHandle()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            ::FindClose(m_handle);
    }
    bool IsValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    HANDLE Get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// Existing folder, drive roots ("C:") included.
bool DirectoryExists(const std::wstring& path)
{
    std::wstring probe = path;
    // A bare "C:" means the current folder of that drive, so the backslash is needed to ask about
    // its root.
    if (probe.size() == 2 && probe[1] == L':')
        probe += L'\\';
    DWORD attributes = ::GetFileAttributesW(probe.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring JoinPath(const std::wstring& folder, const wchar_t* name)
{
    std::wstring path = folder;
    if (!path.empty() && path.back() != L'\\')
        path += L'\\';
    return path + name;
}

// A link to a folder is itself a directory entry and needs RemoveDirectoryW, which removes the
// link and leaves its target alone.
bool RemoveLink(const std::wstring& path, DWORD attributes)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return ::RemoveDirectoryW(path.c_str()) != FALSE;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

} // namespace

bool IsDirectory(const std::wstring& path)
{
    WIN32_FIND_DATAW data;
    CFindHandle find(::FindFirstFileW(path.c_str(), &data));
    return find.IsValid() && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileExists(const std::wstring& path)
{
    // Opening without backup semantics refuses folders, so they do not count as files. A file that
    // cannot be opened for shared reading also gives false.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

bool IsFolderEmpty(const std::wstring& path)
{
    if (!IsDirectory(path))
        return true;
    bool empty = true;
    // The assignment yields false, which ends the listing at the first real entry.
    ForEachFolderEntry(path, [&](const WIN32_FIND_DATAW&) { return empty = false; });
    return empty;
}

bool ForEachFolderEntry(const std::wstring& folder,
                        const std::function<bool(const WIN32_FIND_DATAW&)>& visit)
{
    WIN32_FIND_DATAW data;
    CFindHandle find(::FindFirstFileW(JoinPath(folder, L"*.*").c_str(), &data));
    if (!find.IsValid())
        return false;
    // FindFirstFileW has already filled data with the first entry, so it is visited before asking
    // for the next.
    do {
        if (!IsDotEntry(data.cFileName) && !visit(data))
            break;
    } while (::FindNextFileW(find.Get(), &data));
    return true;
}

bool RemoveTrailingBackslash(std::wstring& path)
{
    // The explicit template argument selects the template; a plain call would choose this function
    // again and recurse without end.
    return RemoveTrailingBackslash<wchar_t>(path);
}

bool CreateDirectoryPath(std::wstring& path)
{
    RemoveTrailingBackslash(path);
    // Leading backslashes are set aside and put back on the first piece, so a network path keeps
    // its "\\" start.
    size_t leading = 0;
    while (leading < path.size() && path[leading] == L'\\')
        ++leading;

    std::vector<std::wstring> pieces;
    size_t pos = leading;
    while (pos <= path.size()) {
        size_t end = path.find(L'\\', pos);
        if (end == std::wstring::npos)
            end = path.size();
        if (end > pos) {
            pieces.push_back(path.substr(pos, end - pos));
            if (pieces.size() == 1)
                pieces[0].insert(0, path.substr(0, leading));
            // An existing prefix stays one piece, so only missing folders are created.
            std::wstring prefix;
            // For "\\server\share\a\b" with only the share and "a" present, the pieces shrink to
            // "\\server\share\a" and then gain "b". Without this the loop below would stop at
            // "\\server", which is no folder.
            for (const std::wstring& piece : pieces)
                prefix = prefix.empty() ? piece : JoinPath(prefix, piece.c_str());
            if (pieces.size() > 1 && DirectoryExists(prefix))
                pieces.assign(1, prefix);
        }
        pos = end + 1;
    }
    if (pieces.empty())
        return false;

    std::wstring built;
    for (const std::wstring& piece : pieces) {
        built = built.empty() ? piece : JoinPath(built, piece.c_str());
        if (DirectoryExists(built))
            continue;
        if (::GetFileAttributesW(built.c_str()) != INVALID_FILE_ATTRIBUTES)
            return false; // a file of that name
        // Another process may have created the folder in between, so a failure counts only if it
        // is still not there.
        if (!::CreateDirectoryW(built.c_str(), nullptr) && !DirectoryExists(built))
            return false;
    }
    path = built;
    return DirectoryExists(path);
}

bool DeleteDirectoryContents(const std::wstring& folder)
{
    CTreeWalker walker;
    return walker.Open(folder, WalkAccess::ListAndDelete) &&
           walker.DeleteContents(WalkOptions()) == WalkResult::Done;
}

bool RemoveDirectoryTree(const std::wstring& folder)
{
    std::wstring path = folder;
    RemoveTrailingBackslash(path);
    // The attributes are those of the link itself, not its target, so a linked folder is removed
    // here without being walked.
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return RemoveLink(path, attributes);
    CTreeWalker walker;
    if (!walker.Open(path, WalkAccess::ListAndDelete) ||
        walker.DeleteContents(WalkOptions()) != WalkResult::Done)
        return false;
    if (!walker.DeleteRoot())
        return false;
    return ::GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void CountFolderEntries(const std::wstring& folder, unsigned long& counter,
                        const std::function<bool()>& stopped)
{
    if (stopped && stopped())
        return;
    WalkOptions options;
    options.cancelled = stopped;
    CTreeWalker walker;
    uint64_t count = 0;
    if (walker.Open(folder, WalkAccess::List))
        walker.Count(count, options);
    // The count is added to what counter already holds, also after a walk that was stopped early.
    counter += static_cast<unsigned long>(count);
}

std::wstring GetTempDirectory()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    DWORD length = ::GetTempPathW(MAX_PATH + 1, buffer);
    // When the buffer is too small the result is the size needed and the buffer holds no usable
    // path, hence the upper check.
    if (length == 0 || length > MAX_PATH)
        return std::wstring();
    return std::wstring(buffer, length);
}

std::wstring CreatePrivateTempFolder(const std::wstring& prefix)
{
    const std::wstring temp = GetTempDirectory();
    if (temp.empty())
        return std::wstring();
    // Separates threads that call within the same tick; the process id in the name separates
    // processes.
    static LONG counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Three numbers of at most eight hex digits and two underscores need 26 characters plus
        // the terminator.
        wchar_t unique[64];
        wsprintfW(unique, L"%lx_%lx_%lx", ::GetCurrentProcessId(),
                  static_cast<unsigned long>(::InterlockedIncrement(&counter)),
                  static_cast<unsigned long>(::GetTickCount()));
        const std::wstring folder = temp + prefix + unique;
        // CreateDirectoryW fails on a name that exists: what someone else made is never used.
        if (::CreateDirectoryW(folder.c_str(), nullptr))
            return folder;
        // Another name helps only against a collision; other errors would just repeat.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return std::wstring();
    }
    return std::wstring();
}

bool CopyFileReplace(const std::wstring& source, const std::wstring& target)
{
    HANDLE in = ::CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in == INVALID_HANDLE_VALUE)
        return false;
    // Being in the target's folder puts the copy on the same volume, so the final step is a rename
    // and not another copy.
    std::wstring temporary = target + L"." + std::to_wstring(::GetCurrentProcessId()) + L".tmp";
    HANDLE out = ::CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE) {
        ::CloseHandle(in);
        return false;
    }
    std::vector<BYTE> chunk(kCopyChunk);
    bool copied = true;
    for (;;) {
        DWORD got = 0;
        if (!::ReadFile(in, chunk.data(), kCopyChunk, &got, nullptr)) {
            copied = false;
            break;
        }
        if (got == 0)
            break;
        DWORD written = 0;
        if (!::WriteFile(out, chunk.data(), got, &written, nullptr) || written != got) {
            copied = false;
            break;
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the new name on
    // incomplete content.
    if (copied && !::FlushFileBuffers(out))
        copied = false;
    ::CloseHandle(out);
    ::CloseHandle(in);
    if (copied) {
        // A read-only target would make the replacing move fail.
        DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(target.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
        copied = ::MoveFileExW(temporary.c_str(), target.c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }
    if (!copied)
        ::DeleteFileW(temporary.c_str());
    return copied;
}

bool DeleteFileForce(const std::wstring& path)
{
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    // DeleteFileW refuses read-only files, so that bit is cleared first and the other attributes
    // stay.
    if (!::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY))
        return false;
    return ::DeleteFileW(path.c_str()) != FALSE;
}

bool DeleteFileOnReboot(const std::wstring& path)
{
    using MoveFileExFn = BOOL(WINAPI*)(LPCWSTR, LPCWSTR, DWORD);
    bool registered = false;
    HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    auto moveFileEx = kernel ? reinterpret_cast<MoveFileExFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(kernel, "MoveFileExW")))
                             : nullptr;
    // A null target with this flag queues a deletion for the next start of Windows; the file stays
    // until then.
    if (moveFileEx)
        registered = moveFileEx(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
    if (g_pLog) {
        std::wstring line = L"Register '" + path + L"' for deletion " +
                            (registered ? L"successful" : L"fail") + L".";
        g_pLog->Write(line.c_str(), true);
    }
    return registered;
}

bool ReadAppList(const std::wstring& folder, std::vector<AppListRecord>& records)
{
    std::wstring path = JoinPath(folder, kAppListName);
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A missing list is a normal state and gives an empty result.
        if (::GetLastError() == ERROR_FILE_NOT_FOUND || ::GetLastError() == ERROR_PATH_NOT_FOUND) {
            records.clear();
            return true;
        }
        return false;
    }
    LARGE_INTEGER size = {};
    bool sizeKnown = ::GetFileSizeEx(file, &size) != FALSE;
    ULONGLONG bytes = sizeKnown ? static_cast<ULONGLONG>(size.QuadPart) : 0;
    // A size that is not a whole number of records marks a damaged file. This call fails, but once
    // the file is deleted the next one finds none and gives an empty list.
    if (!sizeKnown || bytes % sizeof(AppListRecord) != 0) {
        ::CloseHandle(file);
        // The handle shares nothing, so it has to be closed before the file can be deleted.
        if (sizeKnown)
            DeleteFileForce(path);
        return false;
    }
    // Oversized lists are left on disk, and the limit also keeps bytes within the DWORD that
    // ReadFile takes.
    if (bytes > kAppListMaxBytes) {
        ::CloseHandle(file);
        return false;
    }
    // Reading goes into a separate vector, so records is unchanged when the read fails.
    std::vector<AppListRecord> read(static_cast<size_t>(bytes / sizeof(AppListRecord)));
    DWORD got = 0;
    bool ok =
        read.empty() ||
        (::ReadFile(file, read.data(), static_cast<DWORD>(bytes), &got, nullptr) && got == bytes);
    ::CloseHandle(file);
    if (!ok)
        return false;
    records.swap(read);
    return true;
}

bool FindExistingParent(std::wstring& path)
{
    NormalizeFolderPath(path);
    std::wstring rest = path;
    for (;;) {
        size_t cut = rest.rfind(L'\\');
        if (cut == std::wstring::npos)
            return false;
        // With only "C:\a" present, "C:\a\b\c" is cut to "C:\a\b" and then to "C:\a", which is
        // returned.
        rest.erase(cut);
        if (IsDirectory(rest)) {
            path = rest;
            return true;
        }
    }
}

std::wstring GetModuleFilePath()
{
    // A full buffer means the path was cut: try again with more room, up to the longest path
    // Windows knows.
    for (DWORD size = MAX_PATH; size <= 32768; size *= 2) {
        std::vector<wchar_t> buffer(size);
        const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), size);
        if (length == 0)
            return std::wstring();
        if (length < size)
            return std::wstring(buffer.data(), length);
    }
    return std::wstring();
}

std::wstring ExtendedLengthPath(const std::wstring& path)
{
    // Below this length every file function takes the path as it is.
    const size_t kShortPathLimit = 248;
    if (path.size() < kShortPathLimit || path.compare(0, 4, L"\\\\?\\") == 0)
        return path;
    if (path.size() > 2 && path[1] == L':' && path[2] == L'\\')
        return L"\\\\?\\" + path;
    // The prefix replaces the two leading backslashes: "\\server\share\f" becomes
    // "\\?\UNC\server\share\f".
    if (path.compare(0, 2, L"\\\\") == 0)
        return L"\\\\?\\UNC\\" + path.substr(2);
    // The "\\?\" form switches off path normalisation, so a relative path must not get the prefix.
    return path;
}

std::wstring GetModuleDirectory()
{
    return GetDirectoryPart(GetModuleFilePath());
}
