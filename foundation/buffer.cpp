/*
 * Keeps one heap block whose first m_size bytes are content and whose rest is room to write into.
 * Growth goes through Reserve, called by EnsureFree and Append, which moves the content to a new
 * block, so addresses handed out earlier stop being valid. Bytes are added with Append, or in
 * place by getting room, filling it at WriteAddress and calling Commit.
 */
#include "foundation/buffer.h"

#include <cstdlib>
#include <cstring>
#include <new>

void CBufferBase::Free()
{
    m_size = 0;
    m_capacity = 0;
}

void CBufferBase::Reset()
{
    m_size = 0;
}

bool CBufferBase::EnsureFree(uint32_t n)
{
    // The size never exceeds the capacity, so this difference cannot wrap.
    if (m_capacity - m_size >= n)
        return true;
    // size + n beyond 32 bits cannot be held: fail instead of wrapping.
    if (n > UINT32_MAX - m_size)
        return false;
    return Reserve(m_size + n);
}

CBuffer::CBuffer(uint32_t capacity)
{
    if (capacity != 0)
        Reserve(capacity);
}

CBuffer::CBuffer(const CBuffer& other) : CBufferBase()
{
    // Set before Append, whose growth rounds by it; the new capacity follows from the content, not
    // from the source's capacity.
    m_granularity = other.m_granularity;
    Append(other.m_data, other.m_size);
}

CBuffer& CBuffer::operator=(const CBuffer& other)
{
    // Free would otherwise discard the content about to be copied.
    if (this == &other)
        return *this;
    Free();
    m_granularity = other.m_granularity;
    Append(other.m_data, other.m_size);
    return *this;
}

CBuffer::~CBuffer()
{
    std::free(m_data);
    m_data = nullptr;
    m_capacity = 0;
    m_size = 0;
}

// Sets the capacity, not a minimum: an n below the current one shrinks the storage and cuts the
// content to n bytes, and 0 frees it. On failure the old storage and content stay as they were.
bool CBuffer::Reserve(uint32_t n)
{
    if (n == m_capacity)
        return true;
    if (n == 0) {
        Free();
        return true;
    }
    if (m_granularity > 1 && n > m_capacity) {
        // Only growth is rounded: with a granularity of 16, 20 leaves 4 over, so 12 is added and
        // 32 allocated.
        uint32_t remainder = n % m_granularity;
        if (remainder != 0) {
            uint32_t add = m_granularity - remainder;
            if (add > UINT32_MAX - n)
                return false;
            n += add;
        }
        if (n == m_capacity)
            return true;
    }
    uint8_t* storage = static_cast<uint8_t*>(std::malloc(n));
    if (!storage)
        return false;
    uint32_t keep = m_size < n ? m_size : n;
    m_size = keep;
    CopyTo(storage, keep);
    std::free(m_data);
    m_data = storage;
    m_capacity = n;
    return true;
}

uint32_t CBuffer::Append(const void* bytes, uint32_t n)
{
    if (n == 0 || !bytes)
        return 0;
    if (m_capacity - m_size < n) {
        if (n > UINT32_MAX - m_size)
            return 0;
        // The source may lie inside this buffer, whose storage the growth replaces.
        const uint8_t* source = static_cast<const uint8_t*>(bytes);
        bool inside = m_data && source >= m_data && source < m_data + m_capacity;
        size_t offset = inside ? static_cast<size_t>(source - m_data) : 0;
        if (!Reserve(m_size + n))
            return 0;
        if (inside)
            bytes = m_data + offset;
    }
    // memmove, as a source within this buffer may overlap the space being filled.
    std::memmove(m_data + m_size, bytes, n);
    m_size += n;
    return n;
}

void CBuffer::Free()
{
    std::free(m_data);
    m_data = nullptr;
    CBufferBase::Free();
}

void CBuffer::CopyTo(void* dest, uint32_t n) const
{
    if (n == 0 || !m_data || !dest)
        return;
    std::memcpy(dest, m_data, n);
}

// Takes over the other buffer's storage without copying and leaves that buffer empty; each keeps
// its own granularity.
void CBuffer::Attach(CBuffer& other)
{
    if (&other == this)
        return;
    Free();
    m_data = other.m_data;
    m_capacity = other.m_capacity;
    m_size = other.m_size;
    other.m_data = nullptr;
    other.m_capacity = 0;
    other.m_size = 0;
}

int CBuffer::FindByte(uint8_t value) const
{
    if (!m_data || m_size == 0)
        return -1;
    const void* hit = std::memchr(m_data, value, m_size);
    if (!hit)
        return -1;
    return static_cast<int>(static_cast<const uint8_t*>(hit) - m_data);
}

uint8_t* CBuffer::Data() const
{
    return m_data;
}

uint8_t* CBuffer::AddressAt(uint32_t i) const
{
    if (!m_data || i >= m_size)
        return nullptr;
    return m_data + i;
}

uint32_t CBuffer::Size() const
{
    return m_size;
}

uint32_t CBuffer::FreeSpace() const
{
    return m_capacity - m_size;
}

uint8_t* CBuffer::WriteAddress(uint32_t n) const
{
    if (!m_data || FreeSpace() < n)
        return nullptr;
    return m_data + m_size;
}

bool CBuffer::Commit(uint32_t n)
{
    if (FreeSpace() < n)
        return false;
    m_size += n;
    return true;
}

void CBuffer::ToString(std::string& out) const
{
    if (!m_data || m_size == 0) {
        out.clear();
        return;
    }
    out.assign(reinterpret_cast<const char*>(m_data), m_size);
}

void CBuffer::ToWString(std::u16string& out) const
{
    out.clear();
    if (!m_data || m_size < 2)
        return;
    // An odd last byte is dropped: 5 bytes give 2 units.
    uint32_t units = m_size / 2;
    out.resize(units);
    std::memcpy(&out[0], m_data, static_cast<size_t>(units) * 2);
}

uint8_t* CBuffer::AppendNul()
{
    if (!EnsureFree(1))
        return nullptr;
    uint8_t* p = WriteAddress(1);
    if (!p)
        return nullptr;
    *p = 0;
    // The terminator counts in the size, so a later Append lands after it.
    m_size += 1;
    return m_data;
}

uint8_t* CBuffer::AppendWNul()
{
    if (!EnsureFree(2))
        return nullptr;
    uint8_t* p = WriteAddress(2);
    if (!p)
        return nullptr;
    p[0] = 0;
    p[1] = 0;
    m_size += 2;
    return m_data;
}

// Returns the key position for the next range, so a long run can be done in parts: with a 4-byte
// key, position 3 and 2 bytes, key[3] and key[0] are used and 1 comes back. -1 means refused
// arguments, with nothing changed.
int CBuffer::XorRange(uint32_t start, uint32_t length, const uint8_t* key, uint32_t keyLength,
                      uint32_t keyPos)
{
    if (start > m_size || m_size - start < length || keyPos >= keyLength || !key)
        return -1;
    for (uint32_t i = 0; i < length; ++i) {
        m_data[start + i] ^= key[keyPos];
        if (++keyPos == keyLength)
            keyPos = 0;
    }
    return static_cast<int>(keyPos);
}

bool CBuffer::AppendZeros(uint32_t n)
{
    if (!EnsureFree(n))
        return false;
    // Needed because WriteAddress gives null while there is no storage, though adding nothing
    // succeeds.
    if (n == 0)
        return true;
    uint8_t* p = WriteAddress(n);
    if (!p)
        return false;
    std::memset(p, 0, n);
    m_size += n;
    return true;
}
