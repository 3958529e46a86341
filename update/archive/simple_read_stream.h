#pragma once

#include "foundation/iunk.h"

#include <cstdint>

// Seekable input of the archive readers. Seek origins are this interface's own:
// 1 = from the end, 2 = from the start, any other value = from the current position.
struct ISimpleReadStream : IUnk {
    enum : int { kSeekFromEnd = 1, kSeekFromStart = 2, kSeekFromCurrent = 0 };

    virtual bool Seek(int32_t offset, int origin) = 0;
    virtual bool Read(void* buffer, int32_t length) = 0;
    virtual int32_t Tell() = 0;
    virtual bool Close() = 0;
};
