/*
 * Serves seeks and reads from a private copy of the caller's bytes, so the caller's block may go
 * once the constructor returns. An empty or closed stream has size 0: every Read then fails, while
 * a seek to 0 still succeeds.
 */
#include "update/archive/simple_mem_read_stream.h"

#include <cstring>
#include <new>

CSimpleMemReadStream::CSimpleMemReadStream(const void* data, int32_t size)
{
    if (data == nullptr || size <= 0)
        return;
    m_data = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
    if (m_data == nullptr)
        return;
    std::memcpy(m_data, data, static_cast<size_t>(size));
    // Set only once the bytes are in place: after a failed allocation the size stays 0 and Read
    // never reaches the null pointer.
    m_size = size;
}

CSimpleMemReadStream::~CSimpleMemReadStream()
{
    Close();
}

bool CSimpleMemReadStream::Seek(int64_t offset, int origin)
{
    int64_t base = m_position;
    if (origin == kSeekFromEnd)
        base = m_size;
    else if (origin == kSeekFromStart)
        base = 0;
    // No valid move is longer than the stream; this also keeps the sum below from overflowing.
    if (offset < -int64_t(m_size) || offset > int64_t(m_size))
        return false;
    const int64_t target = base + offset;
    // The end itself is a valid position. With 100 bytes and position 40, moving on by 60 succeeds
    // and by 61 fails, leaving the position at 40.
    if (target < 0 || target > m_size)
        return false;
    m_position = static_cast<int32_t>(target);
    return true;
}

bool CSimpleMemReadStream::Read(void* buffer, int32_t length)
{
    if (buffer == nullptr || length <= 0 || m_position < 0 || m_position >= m_size)
        return false;
    std::memset(buffer, 0, static_cast<size_t>(length));
    const int32_t left = m_size - m_position;
    const int32_t count = length < left ? length : left;
    std::memcpy(buffer, m_data + m_position, static_cast<size_t>(count));
    m_position += count;
    return true;
}

int64_t CSimpleMemReadStream::Tell()
{
    return m_position;
}

bool CSimpleMemReadStream::Close()
{
    delete[] m_data;
    m_data = nullptr;
    m_size = 0;
    m_position = 0;
    return true;
}
