#pragma once

#include <cstddef>
#include <cstdint>

// Carry-less multiplication folding for CRC-32 (x86 PCLMULQDQ), used for long inputs.
constexpr size_t kCrc32FoldMinimum = 64;

// True when the processor can run Crc32Fold.
bool Crc32FoldAvailable();

// Advances the raw CRC register (not inverted) over length bytes; length is a multiple of 16
// and at least kCrc32FoldMinimum. Only valid when Crc32FoldAvailable().
uint32_t Crc32Fold(const unsigned char* data, size_t length, uint32_t reg);
