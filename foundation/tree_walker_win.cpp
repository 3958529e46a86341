/*
 * Walks a folder tree through open handles to count its entries, set an access list on them or
 * delete them, without following links out of the tree. Open pins the parent and the root folder,
 * and the other operations work on those until Close. WalkFolder lists a folder and passes its
 * entries to HandleEntry, which opens one, checks that it lies where the listing put it, acts on
 * it and calls WalkFolder again for a subfolder. Refusal and cancellation end the walk at once,
 * while an incomplete entry is remembered and the rest goes on.
 */
#include "foundation/tree_walker_win.h"

#include <vector>

#include "foundation/scoped_handle_win.h"

namespace {

// Deeper trees are not an installation's (and would hold a handle per level).
const int kMaxDepth = 200;
// Six attempts have five pauses of 100 ms between them, so a blocked entry costs at most about
// half a second of waiting.
const int kOpenAttempts = 6;
const DWORD kOpenRetryMs = 100;
// Held folders and opened entries are never shared for deletion: while we hold them nobody can
// rename, replace or delete them.
const DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;
// CreateFileW opens a folder only with backup semantics; the reparse flag opens a link itself
// instead of its target.
const DWORD kOpenFlags = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;

// What the listing said of an entry. HandleEntry compares it with what the opened handle says, to
// notice a change in between.
struct ListedEntry {
    std::wstring name;
    DWORD attributes;
};

// Collects all names before the caller touches an entry, so deletions cannot disturb the
// enumeration. After a false return the vector may hold part of the list.
bool ListFolder(HANDLE folder, std::vector<ListedEntry>& entries)
{
    // 65536 bytes are 8192 elements of 8 bytes.
    std::vector<LONGLONG> buffer(64 * 1024 / sizeof(LONGLONG)); // 8-byte aligned records
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!::GetFileInformationByHandleEx(folder, kind, buffer.data(),
                                            static_cast<DWORD>(buffer.size() * sizeof(LONGLONG))))
            return ::GetLastError() == ERROR_NO_MORE_FILES;
        // Only the first call restarts the scan; asking for a restart each time would return the
        // first records again and the loop would not end.
        kind = FileIdBothDirectoryInfo;
        const unsigned char* at = reinterpret_cast<const unsigned char*>(buffer.data());
        for (;;) {
            const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
            // FileNameLength counts bytes and the name has no terminator: 10 bytes are 5
            // characters.
            std::wstring name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..")
                entries.push_back({name, info->FileAttributes});
            if (info->NextEntryOffset == 0)
                break;
            // The offset is in bytes from the current record, which is why the position is a byte
            // pointer.
            at += info->NextEntryOffset;
        }
    }
}

// Keeps a caller's name directly inside the root: a separator could lead to another folder, and a
// colon could name a drive or an alternate data stream.
bool IsPlainName(const std::wstring& name)
{
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring::npos;
}

// Turns \\?\UNC\server\share into \\server\share and \\?\C:\app into C:\app. The UNC form is
// tested first because it also begins with the shorter prefix.
std::wstring WithoutPrefix(const std::wstring& path)
{
    if (path.compare(0, 8, L"\\\\?\\UNC\\") == 0)
        return L"\\\\" + path.substr(8);
    if (path.compare(0, 4, L"\\\\?\\") == 0)
        return path.substr(4);
    return path;
}

// A drive root already ends in a backslash. Doubling it would make the joined path differ from the
// final path that it is later compared with.
std::wstring Join(const std::wstring& folder, const std::wstring& name)
{
    if (!folder.empty() && folder.back() == L'\\')
        return folder + name;
    return folder + L"\\" + name;
}

// Only marks the object, which disappears once its handles are closed. The handle needs DELETE
// access, and a folder that still has contents is not accepted.
bool SetDeleteDisposition(HANDLE handle)
{
    FILE_DISPOSITION_INFO disposition = {TRUE};
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof(disposition)) != FALSE;
}

// A missing entry is not tried again, since waiting would not help. Callers read GetLastError
// after a failure, so no call that changes it may come between the failed open and the return.
HANDLE OpenEntry(const std::wstring& path, DWORD access, int attempts)
{
    for (int attempt = 1;; ++attempt) {
        HANDLE handle = ::CreateFileW(path.c_str(), access, kShareNoDelete, nullptr, OPEN_EXISTING,
                                      kOpenFlags, nullptr);
        if (handle != INVALID_HANDLE_VALUE || attempt >= attempts)
            return handle;
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return handle;
        ::Sleep(kOpenRetryMs);
    }
}

} // namespace

// Ordinal and without regard to case, so the result does not depend on the user's locale.
bool SamePathText(const std::wstring& a, const std::wstring& b)
{
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(),
                                  static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

std::wstring HandleFinalPath(HANDLE handle)
{
    std::vector<wchar_t> buffer(MAX_PATH + 1);
    for (int attempt = 0; attempt < 2; ++attempt) {
        DWORD length =
            ::GetFinalPathNameByHandleW(handle, buffer.data(), static_cast<DWORD>(buffer.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0)
            return std::wstring();
        if (length < buffer.size())
            return std::wstring(buffer.data(), length);
        buffer.resize(length + 1);
    }
    return std::wstring();
}

CTreeWalker::~CTreeWalker()
{
    Close();
}

// The handles are reset, so it can be called repeatedly; Open uses it both to start afresh and to
// back out. m_refused is left alone, because Open sets it just before closing.
void CTreeWalker::Close()
{
    if (m_root != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_root);
    if (m_parent != INVALID_HANDLE_VALUE)
        ::CloseHandle(m_parent);
    m_root = m_parent = INVALID_HANDLE_VALUE;
    m_rootPath.clear();
    m_parentPath.clear();
}

// Every mode but List adds DELETE, which renaming or deleting the root needs. Strict also allows
// the root's access list to be read and replaced, as GrantRootRights does.
DWORD WalkRootAccess(WalkAccess access)
{
    DWORD mask = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if (access != WalkAccess::List)
        mask |= DELETE;
    if (access == WalkAccess::Strict)
        mask |= READ_CONTROL | WRITE_DAC;
    return mask;
}

bool CTreeWalker::Open(const std::wstring& folder, WalkAccess rights)
{
    Close();
    m_refused = false;
    std::wstring path = folder;
    while (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    size_t cut = path.rfind(L'\\');
    if (cut == std::wstring::npos || cut < 2 || cut + 1 >= path.size())
        return false; // no parent: a drive root is never walked
    std::wstring name = path.substr(cut + 1);
    std::wstring parentPath = path.substr(0, cut);
    // C: alone would mean the current folder of that drive, not its root.
    if (parentPath.size() == 2 && parentPath[1] == L':')
        parentPath += L'\\';

    // The folders above may be junctions of the machine's own set-up: the parent is taken where
    // it leads, and held. The installation folder itself must be a real folder in it.
    m_parent = ::CreateFileW(parentPath.c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, kShareNoDelete,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (m_parent == INVALID_HANDLE_VALUE)
        return false;
    std::wstring parentFinal = HandleFinalPath(m_parent);
    if (parentFinal.empty()) {
        Close();
        return false;
    }
    // Built on the parent's real path, so junctions above are already resolved and the root's own
    // final path can be compared with this text.
    std::wstring expected = Join(parentFinal, name);
    const DWORD access = WalkRootAccess(rights);
    m_root = ::CreateFileW(expected.c_str(), access, kShareNoDelete, nullptr, OPEN_EXISTING,
                           kOpenFlags, nullptr);
    if (m_root == INVALID_HANDLE_VALUE && (access & DELETE) &&
        ::GetLastError() == ERROR_SHARING_VIOLATION) {
        // Some process has the folder open without delete sharing (its current folder): the walk
        // can still run, only the folder itself cannot be deleted.
        m_root = ::CreateFileW(expected.c_str(), access & ~DELETE, kShareNoDelete, nullptr,
                               OPEN_EXISTING, kOpenFlags, nullptr);
    }
    if (m_root == INVALID_HANDLE_VALUE) {
        Close();
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info;
    bool isFolder = ::GetFileInformationByHandle(m_root, &info) &&
                    (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
    std::wstring finalPath = HandleFinalPath(m_root);
    if (!isFolder || !SamePathText(finalPath, expected)) {
        m_refused = isFolder || (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        Close();
        return false;
    }
    m_rootPath = finalPath;
    m_parentPath = parentFinal;
    return true;
}

std::wstring CTreeWalker::RootPath() const
{
    return WithoutPrefix(m_rootPath);
}

// The recursion adds up in m_count, and the root itself is not included. The count is handed out
// even when the walk stopped early, so it is a full total only with Done; with no open root it is
// not touched.
WalkResult CTreeWalker::Count(uint64_t& count, const WalkOptions& options)
{
    if (!IsOpen())
        return WalkResult::Incomplete;
    m_count = 0;
    WalkResult result = WalkFolder(m_root, m_rootPath, Action::Count, options, 0);
    count = m_count;
    return result;
}

bool CTreeWalker::GrantRootRights(PSECURITY_DESCRIPTOR descriptor)
{
    return IsOpen() &&
           ::SetKernelObjectSecurity(m_root, DACL_SECURITY_INFORMATION, descriptor) != FALSE;
}

// The descriptor is borrowed for the length of the walk and must stay valid until the return. The
// root itself is not changed here; GrantRootRights does that.
WalkResult CTreeWalker::GrantRights(PSECURITY_DESCRIPTOR descriptor, const WalkOptions& options)
{
    if (!IsOpen())
        return WalkResult::Incomplete;
    m_descriptor = descriptor;
    WalkResult result = WalkFolder(m_root, m_rootPath, Action::Rights, options, 0);
    m_descriptor = nullptr;
    return result;
}

WalkResult CTreeWalker::DeleteContents(const WalkOptions& options)
{
    if (!IsOpen())
        return WalkResult::Incomplete;
    return WalkFolder(m_root, m_rootPath, Action::Delete, options, 0);
}

// A file that does not exist counts as success. The callback, when given, sees the open file and
// can veto the deletion.
bool CTreeWalker::DeleteRootFile(const std::wstring& name,
                                 const std::function<bool(HANDLE)>& belongs)
{
    if (!IsOpen() || !IsPlainName(name))
        return false;
    std::wstring path = Join(m_rootPath, name);
    DWORD access = DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    // The callback may need the contents, so read access is asked for only when there is one.
    if (belongs)
        access |= GENERIC_READ;
    CScopedHandle file(OpenEntry(path, access, kOpenAttempts));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return ::GetLastError() == ERROR_FILE_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        !SamePathText(HandleFinalPath(file.Get()), path))
        return false;
    if (belongs && !belongs(file.Get()))
        return false;
    // Deletes through the same handle that was checked, so another file cannot take its place in
    // between.
    return SetDeleteDisposition(file.Get());
}

bool CTreeWalker::IsRootEmpty()
{
    std::vector<ListedEntry> entries;
    return IsOpen() && ListFolder(m_root, entries) && entries.empty();
}

// Works only on an empty folder, and fails when Open had to take the root without DELETE access.
// The walker is closed in either case: the folder goes only once the handle is released, so a
// further operation needs a new Open.
bool CTreeWalker::DeleteRoot()
{
    if (!IsOpen())
        return false;
    bool deleted = SetDeleteDisposition(m_root);
    Close();
    return deleted;
}

bool CTreeWalker::ReadRootFile(const std::wstring& name, size_t maxBytes, std::string& bytes)
{
    bytes.clear();
    if (!IsOpen() || !IsPlainName(name))
        return false;
    std::wstring path = Join(m_rootPath, name);
    // Sharing for reading only keeps writers out, so the size checked below still holds at the
    // read. A file that someone has open for writing is therefore not read.
    CScopedHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    // With the high part 0 the size fits a DWORD, so a single ReadFile can fetch the whole file.
    if (!::GetFileInformationByHandle(file.Get(), &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ||
        info.nFileSizeHigh != 0 || info.nFileSizeLow > maxBytes ||
        !SamePathText(HandleFinalPath(file.Get()), path))
        return false;
    bytes.resize(info.nFileSizeLow);
    DWORD got = 0;
    // An empty file is a success and needs no read.
    if (!bytes.empty() &&
        (!::ReadFile(file.Get(), &bytes[0], static_cast<DWORD>(bytes.size()), &got, nullptr) ||
         got != bytes.size()))
        return false;
    return true;
}

// False also when the file exists but cannot be opened; a folder or a link of that name does not
// count.
bool CTreeWalker::HasRootFile(const std::wstring& name)
{
    if (!IsOpen() || !IsPlainName(name))
        return false;
    std::wstring path = Join(m_rootPath, name);
    CScopedHandle file(OpenEntry(path, FILE_READ_ATTRIBUTES | SYNCHRONIZE, 1));
    if (file.Get() == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    return ::GetFileInformationByHandle(file.Get(), &info) &&
           !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
           SamePathText(HandleFinalPath(file.Get()), path);
}

// Renames through the held handle, so the walker stays open on the same folder under its new name.
// It needs the DELETE access from Open, and a name already taken makes it fail.
bool CTreeWalker::RenameRoot(const std::wstring& newName)
{
    if (!IsOpen() || !IsPlainName(newName))
        return false;
    std::wstring target = Join(m_parentPath, newName);
    // The structure already holds the first character of the name, so there is room for a
    // terminator, which the vector's zero fill supplies. FileNameLength is in bytes without it: 20
    // characters give 40.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    target.copy(rename->FileName, target.size());
    if (!::SetFileInformationByHandle(m_root, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())))
        return false;
    std::wstring finalPath = HandleFinalPath(m_root);
    // Later operations join names to this path and compare the result with final paths, so it has
    // to follow the rename.
    m_rootPath = finalPath.empty() ? target : finalPath;
    return true;
}

std::wstring CTreeWalker::ParentPath() const
{
    return WithoutPrefix(m_parentPath);
}

WalkResult CTreeWalker::WalkFolder(HANDLE folder, const std::wstring& folderPath, Action action,
                                   const WalkOptions& options, int depth)
{
    // The root has depth 0, so a folder 200 levels down is still listed, and one at 201 is left
    // alone and makes the walk incomplete.
    if (depth > kMaxDepth)
        return WalkResult::Incomplete;
    std::vector<ListedEntry> entries;
    if (!ListFolder(folder, entries))
        return WalkResult::Incomplete;
    WalkResult overall = WalkResult::Done;
    for (const ListedEntry& entry : entries) {
        // Asked before each entry, so a cancelled walk keeps what was already done.
        if (options.cancelled && options.cancelled())
            return WalkResult::Cancelled;
        WalkResult result = HandleEntry(Join(folderPath, entry.name), entry.name, entry.attributes,
                                        action, options, depth + 1);
        if (result == WalkResult::Refused || result == WalkResult::Cancelled) {
            m_refused = m_refused || result == WalkResult::Refused;
            return result;
        }
        if (result == WalkResult::Incomplete)
            overall = WalkResult::Incomplete;
    }
    return overall;
}

// Handles one entry and, for a real folder, all below it. Access is chosen from the listing, then
// the opened handle is checked against that listing before anything is changed.
WalkResult CTreeWalker::HandleEntry(const std::wstring& path, const std::wstring& name,
                                    DWORD listedAttributes, Action action,
                                    const WalkOptions& options, int depth)
{
    // Stands between listing and opening, the moment in which the tree may change under the walk.
    PauseForTest(L"entry", WithoutPrefix(path));
    bool listedLink = (listedAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    bool listedFolder = (listedAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    DWORD access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    // The handle of a real folder is passed on to WalkFolder, which lists through it.
    if (listedFolder && !listedLink)
        access |= FILE_LIST_DIRECTORY;
    if (action == Action::Rights && !listedLink)
        access |= READ_CONTROL | WRITE_DAC;
    if (action == Action::Delete)
        access |= DELETE;
    auto report = [&options]() {
        if (options.progress)
            options.progress();
    };

    // Only a deletion waits for a blocked entry; counting and setting rights try once.
    CScopedHandle entry(OpenEntry(path, access, action == Action::Delete ? kOpenAttempts : 1));
    if (entry.Get() == INVALID_HANDLE_VALUE) {
        DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            return WalkResult::Done; // gone meanwhile: nothing to do
        // An entry that exists but cannot be opened still belongs in the total.
        if (action == Action::Count)
            ++m_count;
        report();
        return WalkResult::Incomplete;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(entry.Get(), &info))
        return WalkResult::Incomplete;
    bool isLink = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    bool isFolder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    bool inPlace = SamePathText(HandleFinalPath(entry.Get()), path);

    if (isLink) {
        // The handle is the link itself: counted once, removed as a link, never entered.
        if (!inPlace)
            return WalkResult::Refused;
        if (action == Action::Count)
            ++m_count;
        // Counting and setting rights leave a link as it is, so there is nothing that could fail.
        bool removed = action != Action::Delete || SetDeleteDisposition(entry.Get());
        if (action != Action::Count)
            report();
        return removed ? WalkResult::Done : WalkResult::Incomplete;
    }
    if (listedLink) {
        // Listed as a link, but the system opened what it points to (Wine does so for symbolic
        // links whatever the flags say): left alone, and with it the folder that holds it.
        if (action == Action::Count)
            ++m_count;
        if (action != Action::Count)
            report();
        return action == Action::Delete ? WalkResult::Incomplete : WalkResult::Done;
    }
    // Not where the listing put it, or of another kind than listed: the tree was changed under
    // the walk, maybe to lead it out of the installation.
    if (!inPlace || isFolder != listedFolder)
        return WalkResult::Refused;

    WalkResult result = WalkResult::Done;
    switch (action) {
    case Action::Count:
        ++m_count;
        // A folder counts as well as its contents: one holding two files adds 3.
        if (isFolder)
            result = WalkFolder(entry.Get(), path, action, options, depth);
        break;
    case Action::Rights:
        if (isFolder) {
            // This call does not pass inheritable rights on to what is already inside, so each
            // entry gets the descriptor itself. A folder that fails makes the result incomplete,
            // but its contents are still visited.
            if (!::SetKernelObjectSecurity(entry.Get(), DACL_SECURITY_INFORMATION, m_descriptor))
                result = WalkResult::Incomplete;
            WalkResult inner = WalkFolder(entry.Get(), path, action, options, depth);
            if (inner != WalkResult::Done)
                result = inner;
        } else {
            // A file with another name elsewhere would give the rights there too.
            if (info.nNumberOfLinks > 1 ||
                !::SetKernelObjectSecurity(entry.Get(), DACL_SECURITY_INFORMATION, m_descriptor))
                result = WalkResult::Incomplete;
            report();
        }
        break;
    case Action::Delete:
        if (isFolder) {
            // Contents go first, since only an empty folder can be deleted. Each child's handle is
            // closed when its own HandleEntry returns, so the children are gone before the folder
            // is marked.
            result = WalkFolder(entry.Get(), path, action, options, depth);
            if (result == WalkResult::Done && !SetDeleteDisposition(entry.Get()))
                result = WalkResult::Incomplete;
        } else if (!options.keepFileName.empty() && SamePathText(name, options.keepFileName)) {
            // The kept file counts as incomplete so that the result travels upwards and no folder
            // above it is marked for deletion. The name is compared at every depth, not only in
            // the root.
            result = WalkResult::Incomplete;
        } else if (!SetDeleteDisposition(entry.Get())) {
            result = WalkResult::Incomplete;
        }
        // A refused or cancelled folder was not finished, so it is not reported as progress.
        if (result != WalkResult::Refused && result != WalkResult::Cancelled)
            report();
        break;
    }
    return result;
}
