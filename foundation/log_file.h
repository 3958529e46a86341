#pragma once

#include <cstdint>
#include <string>

// Thin file seam under the log writers: one owned OS file handle (Win32 handle or POSIX
// descriptor) and the few file-system calls the logs need.
class CLogFile {
public:
    CLogFile() = default;
    ~CLogFile();
    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Read/write, others may read, created when missing, not truncated (launcher log).
    bool OpenReadWrite(const std::u16string& path);
    // Read/write/append by narrow path, others may read, created when missing; at the end.
    bool OpenAppendA(const std::string& path);
    // Write/append by wide path, others may read, created when missing; at the end.
    bool OpenAppendW(const std::u16string& path);

    bool IsOpen() const;
    bool Close();
    // Writes all bytes at the current position.
    bool Write(const void* bytes, uint32_t length);
    // Reads up to length bytes at the current position; got holds the count read.
    bool Read(void* bytes, uint32_t length, uint32_t& got);
    bool Seek(uint64_t offset);
    bool SeekEnd();
    // Sets the end of file at the current position.
    bool Truncate();
    bool Flush();
    bool GetSize(uint64_t& size) const;

private:
#ifdef _WIN32
    void* m_handle = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
#else
    int m_fd = -1;
#endif
};

bool LogFileExistsA(const std::string& path);
bool LogRenameFileA(const std::string& from, const std::string& to);
// Creates one folder level; true when it exists afterwards.
bool LogCreateFolderA(const std::string& path);
bool LogCreateFolderW(const std::u16string& path);
