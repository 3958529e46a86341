/*
 * Checks the CRC-32 functions against zlib and against a simple loop over the lookup table. A few
 * table entries and the well-known check value come first, then many lengths and start addresses,
 * and last a long input cut at random. The table loop and zlib confirm each other, so a mismatch
 * shows which side is wrong.
 */
#include "foundation/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Byte-at-a-time reference over the published table.
uint32_t TableCrc(const std::vector<uint8_t>& data, size_t from, size_t length, uint32_t crc)
{
    // The value is inverted on the way in and out, as in zlib, so a finished CRC can be passed in
    // again to continue.
    crc = ~crc;
    for (size_t i = from; i < from + length; ++i)
        crc = Crc32Table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// The generator's sequence is fixed by its seed, so a failure can be repeated.
std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = static_cast<uint8_t>(random());
    return v;
}

} // namespace

TEST(CrcTest, TableMatchesThePolynomial)
{
    EXPECT_EQ(Crc32Table[0], 0u);
    EXPECT_EQ(Crc32Table[1], 0x77073096u);
    // Index 128 has only its top bit set. That bit is shifted out last, which leaves the
    // bit-reversed polynomial itself.
    EXPECT_EQ(Crc32Table[128], 0xEDB88320u);
    EXPECT_EQ(Crc32Table[255], 0x2D02EF8Du);
}

TEST(CrcTest, CheckValueAndEmptyInputs)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    // Empty input gives all ones here, while Crc32Continue returns the value it was given. A loop
    // over pieces should therefore start from zero with Crc32Continue, as an empty first piece
    // would spoil the result of Crc32.
    EXPECT_EQ(Crc32("", 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Crc32Continue("", 0, 0x12345678u), 0x12345678u);
    EXPECT_EQ(Crc32Continue(nullptr, 0, 0), 0u);
    EXPECT_EQ(Crc32Continue("123456789", 9, 0), 0xCBF43926u);
    EXPECT_EQ(Crc32Continue("56789", 5, Crc32("1234", 4)), 0xCBF43926u);
}

// Lengths around the wide path's thresholds, at unaligned starts, against zlib and the table.
TEST(CrcTest, MatchesZlibAndTableForEveryLengthClass)
{
    // Enough for the largest start and length together: 15 + 65537 = 65552.
    std::vector<uint8_t> data = RandomBytes(70000, 7);
    const size_t lengths[] = {1,   2,   15,  16,  17,  63,   64,   65,   79,   80,
                              127, 128, 129, 255, 256, 1000, 4095, 4096, 65537};
    for (size_t start : {0, 1, 3, 8, 15}) {
        for (size_t length : lengths) {
            SCOPED_TRACE(testing::Message() << "start " << start << " length " << length);
            // A starting value other than zero shows that the previous CRC really enters the
            // calculation.
            uint32_t expected = static_cast<uint32_t>(
                crc32(0x9E3779B9u, data.data() + start, static_cast<uInt>(length)));
            EXPECT_EQ(Crc32Continue(data.data() + start, length, 0x9E3779B9u), expected);
            EXPECT_EQ(TableCrc(data, start, length, 0x9E3779B9u), expected);
            EXPECT_EQ(
                Crc32(data.data() + start, length),
                static_cast<uint32_t>(crc32(0, data.data() + start, static_cast<uInt>(length))));
        }
    }
}

TEST(CrcTest, RandomPiecesEqualOneCall)
{
    std::vector<uint8_t> data = RandomBytes(1 << 20, 11);
    uint32_t whole = Crc32(data.data(), data.size());
    std::mt19937 random(5);
    for (int round = 0; round < 20; ++round) {
        uint32_t crc = 0;
        size_t pos = 0;
        while (pos < data.size()) {
            // Pieces have 0 to 4999 bytes, so empty ones occur too. The generator runs on between
            // rounds, which gives each round other cuts.
            size_t piece = random() % 5000;
            if (piece > data.size() - pos)
                piece = data.size() - pos;
            crc = Crc32Continue(data.data() + pos, piece, crc);
            pos += piece;
        }
        EXPECT_EQ(crc, whole) << "round " << round;
    }
}
