/*
 * Splits a byte buffer in two: the base holds the counters and the room check, the derived class
 * the heap storage. EnsureFree in the base works out the total needed and leaves the allocation to
 * the derived Reserve. Code that fills the storage itself asks for room, writes at WriteAddress
 * and reports the count through Commit.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Growable byte container. Capacity and size are 32-bit; growth is exact (no doubling).
// A failed growth (overflow or out of memory) is a false/0/null result, never an exception.
class CBufferBase {
public:
    CBufferBase() = default;
    virtual ~CBufferBase() = default;

    virtual bool Reserve(uint32_t n) = 0;
    virtual uint32_t Append(const void* bytes, uint32_t n) = 0;
    virtual void Free();
    virtual void Reset();
    virtual bool EnsureFree(uint32_t n);

protected:
    uint32_t m_capacity = 0;
    // Never above m_capacity; the free space is their difference.
    uint32_t m_size = 0;
};

class CBuffer : public CBufferBase {
public:
    CBuffer() = default;
    explicit CBuffer(uint32_t capacity);
    CBuffer(const CBuffer& other);
    CBuffer& operator=(const CBuffer& other);
    ~CBuffer() override;

    bool Reserve(uint32_t n) override;
    uint32_t Append(const void* bytes, uint32_t n) override;
    void Free() override;
    // Copies from the start of the content; the caller keeps n within Size().
    virtual void CopyTo(void* dest, uint32_t n) const;
    virtual void Attach(CBuffer& other);
    virtual int FindByte(uint8_t value) const;
    virtual uint8_t* Data() const;
    virtual uint8_t* AddressAt(uint32_t i) const;
    virtual uint32_t Size() const;
    virtual uint32_t FreeSpace() const;
    // Null unless n bytes are free; the address holds until the storage is replaced or freed.
    virtual uint8_t* WriteAddress(uint32_t n) const;
    virtual bool Commit(uint32_t n);
    virtual void ToString(std::string& out) const;
    virtual void ToWString(std::u16string& out) const;
    virtual uint8_t* AppendNul();
    virtual uint8_t* AppendWNul();
    virtual int XorRange(uint32_t start, uint32_t length, const uint8_t* key, uint32_t keyLength,
                         uint32_t keyPos);

    bool AppendZeros(uint32_t n);

#ifdef _WIN32
    // wchar_t is one UTF-16 unit on Windows.
    void ToWString(std::wstring& out) const
    {
        std::u16string units;
        ToWString(units);
        out.assign(units.begin(), units.end());
    }
#endif

    uint32_t Capacity() const
    {
        return m_capacity;
    }
    uint32_t Granularity() const
    {
        return m_granularity;
    }
    void SetGranularity(uint32_t granularity)
    {
        m_granularity = granularity;
    }

private:
    uint8_t* m_data = nullptr;
    // Growth rounds the new capacity up to a multiple of this; 0 and 1 mean no rounding.
    uint32_t m_granularity = 0;
};
