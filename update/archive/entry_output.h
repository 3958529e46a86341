#pragma once

#include <cstdint>

// Receives the bytes of an archive entry in order, as they are unpacked, so that an entry
// larger than memory can go straight to its file.
struct IEntryOutput {
    virtual ~IEntryOutput() = default;
    // False stops the extraction.
    virtual bool Write(const uint8_t* data, uint32_t length) = 0;
};
