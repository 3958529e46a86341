/*
 * Implements the file calls with the Win32 API. CreateForWriting, WriteAll and FlushToDisk are the
 * shared steps of the writers, and they consult the fault functions first, so a test can stop a
 * write partway. WriteThrough takes over a handle and closes it, while ReplaceLocalFile closes its
 * own because the flush has to come between write and close. CLocalFileReader keeps its handle in
 * m_handle, where null stands for no open file.
 */
#include "update/data/local_file.h"

#include <windows.h>

#include "foundation/file_system_win.h"

namespace {

// wchar_t is 16 bits wide on Windows, as char16_t is, so the text is used without a copy. The
// pointer is valid only while the string lives unchanged.
const wchar_t* W(const std::u16string& s)
{
    return reinterpret_cast<const wchar_t*>(s.c_str());
}

HANDLE CreateForWriting(const std::u16string& path, DWORD share, DWORD disposition)
{
    if (!AllowLocalStep("create", path)) {
        // No system call has run for a refused step, so the error code is set by hand.
        SetLastError(ERROR_WRITE_FAULT);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(W(path), GENERIC_WRITE, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// Writes everything to the handle; false on a short write.
bool WriteAll(HANDLE h, const std::u16string& path, const void* data, size_t length)
{
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (length > 0 && ok) {
        // WriteFile takes a 32-bit count, so the data goes out in parts of at most 1 GiB: 2.5 GiB
        // makes parts of 1, 1 and 0.5 GiB.
        const DWORD part = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
        const DWORD allowed = static_cast<DWORD>(AllowLocalWrite(path, part));
        DWORD written = 0;
        // When a fault allows less than the part, only that much is written, written differs from
        // part and the loop ends with false. With 0 allowed, WriteFile is not called.
        ok = (allowed == 0 || WriteFile(h, p, allowed, &written, nullptr)) && written == part;
        p += part;
        length -= part;
    }
    return ok;
}

// Writes everything through the handle; closes it.
bool WriteThrough(HANDLE h, const std::u16string& path, const void* data, size_t length)
{
    // Accepting an invalid handle lets WriteLocalFile pass on the result of CreateForWriting
    // directly.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool ok = WriteAll(h, path, data, length);
    // CloseHandle stands first so that the handle is closed after a failed write too.
    return CloseHandle(h) && ok;
}

bool FlushToDisk(HANDLE h, const std::u16string& path)
{
    return AllowLocalStep("flush", path) && FlushFileBuffers(h);
}

} // namespace

bool WriteLocalFile(const std::u16string& path, const void* data, size_t length)
{
    // Share mode 0 keeps others from opening the file until it is closed.
    return WriteThrough(CreateForWriting(path, 0, CREATE_ALWAYS), path, data, length);
}

bool ReplaceLocalFile(const std::u16string& path, const void* data, size_t length,
                      bool* writeFailed)
{
    if (writeFailed)
        *writeFailed = false;
    const std::u16string temp = path + u".tmp";
    HANDLE h = CreateForWriting(temp, FILE_SHARE_READ, CREATE_ALWAYS);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // The bytes reach the disk before the name does: after a power cut the target holds the
    // old bytes or the new ones, never a file of the new name without its data.
    const bool written = WriteAll(h, temp, data, length) && FlushToDisk(h, temp);
    // The handle must be closed before the delete or the rename: it does not share delete access,
    // so both would fail while it is open.
    if (!CloseHandle(h) || !written) {
        if (writeFailed)
            *writeFailed = true;
        if (AllowLocalStep("delete", temp))
            DeleteFileW(W(temp));
        return false;
    }
    // Without the replace flag the move fails on an existing target; write-through makes it return
    // only once the move is on the disk.
    if (!AllowLocalStep("rename", path) ||
        !MoveFileExW(W(temp), W(path), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        if (AllowLocalStep("delete", temp))
            DeleteFileW(W(temp));
        return false;
    }
    return true;
}

bool AppendLocalFile(const std::u16string& path, const void* data, size_t length)
{
    HANDLE h = CreateForWriting(path, 0, OPEN_ALWAYS);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    // OPEN_ALWAYS leaves the file pointer at 0, so without this move the new bytes would overwrite
    // the start of the file.
    LARGE_INTEGER zero = {};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_END)) {
        CloseHandle(h);
        return false;
    }
    return WriteThrough(h, path, data, length);
}

int64_t LocalFileSize(const std::u16string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    // Needs no open handle, so another process holding the file open does not matter.
    if (!GetFileAttributesExW(W(path), GetFileExInfoStandard, &data))
        return -1;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return -1;
    // The high half is widened before the shift: high 1 and low 5 give 4294967301.
    return (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool LocalFileExists(const std::u16string& path)
{
    // The file has to open for reading, so one that another process has open for writing counts as
    // missing, and so does a folder.
    HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(h);
    return true;
}

bool DeleteLocalFile(const std::u16string& path)
{
    if (!AllowLocalStep("delete", path))
        return false;
    const DWORD attributes = GetFileAttributesW(W(path));
    // DeleteFileW refuses a read-only file. If clearing the attribute fails, the result of the
    // delete shows it.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        SetFileAttributesW(W(path), attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    return DeleteFileW(W(path)) != 0;
}

bool ListLocalFolder(const std::u16string& path, std::vector<LocalFolderEntry>& entries)
{
    entries.clear();
    const std::wstring folder(W(path));
    return ForEachFolderEntry(folder, [&entries](const WIN32_FIND_DATAW& data) {
        LocalFolderEntry entry;
        entry.name = reinterpret_cast<const char16_t*>(data.cFileName);
        // A junction to a folder carries both attributes, so isFolder and isLink can both be true;
        // test isLink before walking into an entry.
        entry.isFolder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entry.isLink = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        entries.push_back(entry);
        return true;
    });
}

bool RemoveLocalFolder(const std::u16string& path)
{
    // Succeeds only on an empty folder.
    return RemoveDirectoryW(W(path)) != 0;
}

bool IsLocalFolder(const std::u16string& path)
{
    const DWORD attributes = GetFileAttributesW(W(path));
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit included, so it is ruled out
    // first.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

CLocalFileReader::~CLocalFileReader()
{
    Close();
}

bool CLocalFileReader::Open(const std::u16string& path)
{
    Close();
    // Sharing only reads keeps writers out while the file is open, so m_size stays right; the open
    // fails if a writer already has the file.
    HANDLE h = CreateFileW(W(path), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        m_error = GetLastError();
        return false;
    }
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size)) {
        m_error = GetLastError();
        CloseHandle(h);
        return false;
    }
    m_size = size.QuadPart;
    m_handle = h;
    return true;
}

int64_t CLocalFileReader::Read(void* buffer, size_t length)
{
    BeforeLocalRead();
    if (!m_handle)
        return -1;
    // A larger request is cut to 1 GiB, so callers must loop until 0 and not expect a full buffer.
    const DWORD part = length > 0x40000000 ? 0x40000000 : static_cast<DWORD>(length);
    DWORD got = 0;
    if (!ReadFile(static_cast<HANDLE>(m_handle), buffer, part, &got, nullptr)) {
        m_error = GetLastError();
        return -1;
    }
    return got;
}

void CLocalFileReader::Close()
{
    if (m_handle)
        CloseHandle(static_cast<HANDLE>(m_handle));
    // The reset lets Close run again without effect, as when the destructor follows an explicit
    // Close.
    m_handle = nullptr;
    m_size = 0;
}
