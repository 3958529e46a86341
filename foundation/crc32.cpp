/*
 * Computes CRC-32 over memory, in one call or continued across several buffers. Long input is
 * split: the largest multiple-of-16 prefix goes through the carry-less multiplication fold when
 * the processor has it, and zlib takes the remainder. Both stages hand on the finished CRC value,
 * so where the split falls does not change the result. The exported lookup table is built at
 * compile time; the checksum functions here do not read it.
 */
#include "foundation/crc32.h"

#include <zlib.h>

#include <array>

#include "foundation/crc32_fold.h"

namespace {

constexpr std::array<uint32_t, 256> MakeCrc32Table()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : (c >> 1);
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeCrc32Table();

// zlib's crc32 takes a 32-bit length; feed larger inputs in pieces.
uint32_t ZlibCrc(uint32_t crc, const unsigned char* p, size_t length)
{
    const size_t kPiece = 1u << 30;
    while (length > 0) {
        size_t n = length < kPiece ? length : kPiece;
        crc = static_cast<uint32_t>(crc32(crc, p, static_cast<uInt>(n)));
        p += n;
        length -= n;
    }
    return crc;
}

} // namespace

// kTable is constexpr, so these entries are constants and the array is ready before any dynamic
// initialiser runs.
const uint32_t Crc32Table[256] = {
#define CRC_ROW(i)                                                                                 \
    kTable[i], kTable[i + 1], kTable[i + 2], kTable[i + 3], kTable[i + 4], kTable[i + 5],          \
        kTable[i + 6], kTable[i + 7]
    CRC_ROW(0),   CRC_ROW(8),   CRC_ROW(16),  CRC_ROW(24),  CRC_ROW(32),  CRC_ROW(40),
    CRC_ROW(48),  CRC_ROW(56),  CRC_ROW(64),  CRC_ROW(72),  CRC_ROW(80),  CRC_ROW(88),
    CRC_ROW(96),  CRC_ROW(104), CRC_ROW(112), CRC_ROW(120), CRC_ROW(128), CRC_ROW(136),
    CRC_ROW(144), CRC_ROW(152), CRC_ROW(160), CRC_ROW(168), CRC_ROW(176), CRC_ROW(184),
    CRC_ROW(192), CRC_ROW(200), CRC_ROW(208), CRC_ROW(216), CRC_ROW(224), CRC_ROW(232),
    CRC_ROW(240), CRC_ROW(248),
#undef CRC_ROW
};

uint32_t Crc32Continue(const void* data, size_t length, uint32_t previous)
{
    if (length == 0 || !data)
        return previous;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (length >= kCrc32FoldMinimum && Crc32FoldAvailable()) {
        // Clearing the low four bits gives a multiple of 16: a length of 100 folds 96 bytes and
        // leaves 4 for zlib.
        size_t bulk = length & ~static_cast<size_t>(15);
        // The fold works on the raw register (the CRC value inverted).
        previous = ~Crc32Fold(p, bulk, ~previous);
        p += bulk;
        length -= bulk;
    }
    return ZlibCrc(previous, p, length);
}

uint32_t Crc32(const void* data, size_t length)
{
    // Continuing from 0 would give 0 for empty input, so this case has to be answered here.
    if (length == 0)
        return 0xFFFFFFFFu;
    return Crc32Continue(data, length, 0);
}
