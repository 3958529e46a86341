#pragma once

#include <cstddef>
#include <cstdint>

// Table for the reflected polynomial 0xEDB88320 (entry i: i run through eight shift/XOR steps).
extern const uint32_t Crc32Table[256];

// Standard CRC-32 (the value zlib's crc32 gives), except that empty input gives 0xFFFFFFFF.
uint32_t Crc32(const void* data, size_t length);

// CRC-32 of the previous bytes followed by these, given the CRC-32 of the previous bytes;
// previous 0 starts a new computation, length 0 returns previous unchanged.
uint32_t Crc32Continue(const void* data, size_t length, uint32_t previous);
