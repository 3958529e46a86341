#pragma once

#include "foundation/iunk.h"

#include <cstdint>

// Seekable input of the archive readers. Seek origins are this interface's own:
// 1 = from the end, 2 = from the start, any other value = from the current position.
// Positions are 64-bit so that a package on disk may pass 2 GiB; one read stays below 2 GiB.
struct ISimpleReadStream : IUnk {
    enum : int { kSeekFromEnd = 1, kSeekFromStart = 2, kSeekFromCurrent = 0 };

    virtual bool Seek(int64_t offset, int origin) = 0;
    virtual bool Read(void* buffer, int32_t length) = 0;
    virtual int64_t Tell() = 0;
    virtual bool Close() = 0;
};
