#include "foundation/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/utf_text.h"

namespace {

int OpenFd(const std::string& path, int flags)
{
    return ::open(path.c_str(), flags | O_CREAT | O_CLOEXEC, 0644);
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
    // Never follow a link planted in the log folder (the file is truncated next).
    m_fd = OpenFd(Utf16ToUtf8(path), O_RDWR | O_NOFOLLOW);
    if (!IsOpen())
        return false;
    struct stat st;
    if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink > 1) {
        Close();
        return false;
    }
    return true;
}

bool CLogFile::OpenAppendA(const std::string& path)
{
    if (IsOpen())
        return false;
    m_fd = OpenFd(path, O_RDWR);
    return IsOpen() && SeekEnd();
}

bool CLogFile::OpenAppendW(const std::u16string& path)
{
    if (IsOpen())
        return false;
    m_fd = OpenFd(Utf16ToUtf8(path), O_WRONLY);
    return IsOpen() && SeekEnd();
}

bool CLogFile::IsOpen() const
{
    return m_fd >= 0;
}

bool CLogFile::Close()
{
    if (!IsOpen())
        return false;
    int fd = m_fd;
    m_fd = -1;
    return ::close(fd) == 0;
}

bool CLogFile::Write(const void* bytes, uint32_t length)
{
    if (!IsOpen())
        return false;
    const char* p = static_cast<const char*>(bytes);
    while (length > 0) {
        ssize_t n = ::write(m_fd, p, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        length -= static_cast<uint32_t>(n);
    }
    return true;
}

bool CLogFile::Read(void* bytes, uint32_t length, uint32_t& got)
{
    got = 0;
    if (!IsOpen())
        return false;
    char* p = static_cast<char*>(bytes);
    while (got < length) {
        ssize_t n = ::read(m_fd, p + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += static_cast<uint32_t>(n);
    }
    return true;
}

bool CLogFile::Seek(uint64_t offset)
{
    return IsOpen() && ::lseek(m_fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool CLogFile::SeekEnd()
{
    return IsOpen() && ::lseek(m_fd, 0, SEEK_END) >= 0;
}

bool CLogFile::Truncate()
{
    if (!IsOpen())
        return false;
    off_t position = ::lseek(m_fd, 0, SEEK_CUR);
    return position >= 0 && ::ftruncate(m_fd, position) == 0;
}

bool CLogFile::Flush()
{
    return IsOpen() && ::fsync(m_fd) == 0;
}

bool CLogFile::GetSize(uint64_t& size) const
{
    struct stat st;
    if (!IsOpen() || ::fstat(m_fd, &st) != 0)
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool LogFileExistsA(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool LogRenameFileA(const std::string& from, const std::string& to)
{
    // Like MoveFile: never replace an existing target.
    if (LogFileExistsA(to))
        return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool LogCreateFolderA(const std::string& path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool LogCreateFolderW(const std::u16string& path)
{
    return LogCreateFolderA(Utf16ToUtf8(path));
}
