#include "foundation/log_file.h"

#include <windows.h>

namespace {

HANDLE ToHandle(void* handle)
{
    return static_cast<HANDLE>(handle);
}

const wchar_t* WidePath(const std::u16string& path)
{
    return reinterpret_cast<const wchar_t*>(path.c_str());
}

} // namespace

CLogFile::~CLogFile()
{
    Close();
}

bool CLogFile::OpenReadWrite(const std::u16string& path)
{
    if (IsOpen())
        return false;
    // The assistant writes this log elevated in a user-writable folder: never follow a link
    // planted there, so the truncation that follows cannot reach another file.
    m_handle =
        ::CreateFileW(WidePath(path), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (!IsOpen())
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(ToHandle(m_handle), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) || info.nNumberOfLinks > 1) {
        ::CloseHandle(ToHandle(m_handle));
        m_handle = INVALID_HANDLE_VALUE;
        return false;
    }
    return true;
}

bool CLogFile::OpenAppendA(const std::string& path)
{
    if (IsOpen())
        return false;
    m_handle = ::CreateFileA(path.c_str(), FILE_READ_DATA | FILE_WRITE_DATA | FILE_APPEND_DATA,
                             FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen() && SeekEnd();
}

bool CLogFile::OpenAppendW(const std::u16string& path)
{
    if (IsOpen())
        return false;
    m_handle = ::CreateFileW(WidePath(path), FILE_WRITE_DATA | FILE_APPEND_DATA, FILE_SHARE_READ,
                             nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    return IsOpen() && SeekEnd();
}

bool CLogFile::IsOpen() const
{
    return ToHandle(m_handle) != INVALID_HANDLE_VALUE;
}

bool CLogFile::Close()
{
    if (!IsOpen())
        return false;
    if (!::CloseHandle(ToHandle(m_handle)))
        return false;
    m_handle = INVALID_HANDLE_VALUE;
    return true;
}

bool CLogFile::Write(const void* bytes, uint32_t length)
{
    if (!IsOpen())
        return false;
    DWORD written = 0;
    return ::WriteFile(ToHandle(m_handle), bytes, length, &written, nullptr) && written == length;
}

bool CLogFile::Read(void* bytes, uint32_t length, uint32_t& got)
{
    got = 0;
    if (!IsOpen())
        return false;
    DWORD read = 0;
    if (!::ReadFile(ToHandle(m_handle), bytes, length, &read, nullptr))
        return false;
    got = read;
    return true;
}

bool CLogFile::Seek(uint64_t offset)
{
    LARGE_INTEGER distance;
    distance.QuadPart = static_cast<LONGLONG>(offset);
    return IsOpen() && ::SetFilePointerEx(ToHandle(m_handle), distance, nullptr, FILE_BEGIN);
}

bool CLogFile::SeekEnd()
{
    LARGE_INTEGER distance;
    distance.QuadPart = 0;
    return IsOpen() && ::SetFilePointerEx(ToHandle(m_handle), distance, nullptr, FILE_END);
}

bool CLogFile::Truncate()
{
    return IsOpen() && ::SetEndOfFile(ToHandle(m_handle));
}

bool CLogFile::Flush()
{
    return IsOpen() && ::FlushFileBuffers(ToHandle(m_handle));
}

bool CLogFile::GetSize(uint64_t& size) const
{
    LARGE_INTEGER value;
    if (!IsOpen() || !::GetFileSizeEx(ToHandle(m_handle), &value))
        return false;
    size = static_cast<uint64_t>(value.QuadPart);
    return true;
}

bool LogFileExistsA(const std::string& path)
{
    return ::GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool LogRenameFileA(const std::string& from, const std::string& to)
{
    return ::MoveFileA(from.c_str(), to.c_str()) != 0;
}

bool LogCreateFolderA(const std::string& path)
{
    if (::CreateDirectoryA(path.c_str(), nullptr))
        return true;
    DWORD attributes = ::GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool LogCreateFolderW(const std::u16string& path)
{
    if (::CreateDirectoryW(WidePath(path), nullptr))
        return true;
    DWORD attributes = ::GetFileAttributesW(WidePath(path));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}
