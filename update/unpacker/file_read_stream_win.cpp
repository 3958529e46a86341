/*
 * Keeps a read position of its own over an open file: Seek only moves that number between 0 and
 * the size found at Open, and Read places the file pointer from it before reading. Open closes an
 * earlier file first, and Close resets size and position, so Read fails on a closed stream.
 */
#include "update/unpacker/file_read_stream_win.h"

#include <cstring>

CFileReadStream::~CFileReadStream()
{
    Close();
}

bool CFileReadStream::Open(const std::wstring& path)
{
    Close();
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        CloseHandle(h);
        return false;
    }
    m_file = h;
    m_size = size.QuadPart;
    m_position = 0;
    return true;
}

bool CFileReadStream::Seek(int64_t offset, int origin)
{
    int64_t base = m_position;
    if (origin == kSeekFromEnd)
        base = m_size;
    else if (origin == kSeekFromStart)
        base = 0;
    // No valid move is longer than the file; this also keeps the sum below from overflowing.
    if (offset < -m_size || offset > m_size)
        return false;
    // With size 100 and position 90, a move of 20 from the current position gives 110 and is
    // refused; the position stays 90.
    const int64_t target = base + offset;
    if (target < 0 || target > m_size)
        return false;
    m_position = target;
    return true;
}

bool CFileReadStream::Read(void* buffer, int32_t length)
{
    if (!buffer || length <= 0 || m_file == INVALID_HANDLE_VALUE || m_position >= m_size)
        return false;
    CUnpackTimeSplit::CTimer timer(m_split, CUnpackTimeSplit::kReading);
    int64_t wanted = length;
    if (wanted > m_size - m_position)
        wanted = m_size - m_position;
    LARGE_INTEGER at;
    at.QuadPart = m_position;
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN))
        return false;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < wanted) {
        DWORD got = 0;
        // After an error the position is unchanged, though the buffer may be partly filled.
        if (!ReadFile(m_file, out + done, DWORD(wanted - done), &got, nullptr))
            return false;
        if (got == 0)
            break;
        done += got;
    }
    // What the file did not give (its end, or a file cut meanwhile) reads as zeros.
    std::memset(out + done, 0, size_t(length - done));
    // Moves by what the size allows, not by the length asked for: at 90 of 100 a read of 20 gives
    // 10 bytes and 10 zeros and ends at 100.
    m_position += wanted;
    return true;
}

int64_t CFileReadStream::Tell()
{
    return m_position;
}

bool CFileReadStream::Close()
{
    if (m_file != INVALID_HANDLE_VALUE) {
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }
    m_size = 0;
    m_position = 0;
    return true;
}
