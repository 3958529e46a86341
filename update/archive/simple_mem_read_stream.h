#pragma once

#include "update/archive/simple_read_stream.h"

#include <cstdint>

// Read stream over a private copy of a memory block.
class CSimpleMemReadStream : public ISimpleReadStream {
public:
    // Copies size bytes of data. A negative size, null data or a failed allocation gives an
    // empty stream.
    CSimpleMemReadStream(const void* data, int32_t size);
    ~CSimpleMemReadStream() override;

    CSimpleMemReadStream(const CSimpleMemReadStream&) = delete;
    CSimpleMemReadStream& operator=(const CSimpleMemReadStream&) = delete;

    bool Seek(int64_t offset, int origin) override;
    // Zero-fills the whole buffer and copies what is left of the stream into it: a short read
    // is not an error. False for a null buffer, a length <= 0, or at or beyond the end.
    bool Read(void* buffer, int32_t length) override;
    int64_t Tell() override;
    bool Close() override;

    int32_t Size() const { return m_size; }

private:
    uint8_t* m_data = nullptr;
    int32_t m_position = 0;
    int32_t m_size = 0;
};
