/*
 * Computes a CRC over an image while leaving out given byte ranges, and finds marker strings so
 * that a caller can build those ranges. ImageCrcWithout sorts the ranges and feeds the gaps
 * between them to Crc32Continue in file order, carrying one CRC value through.
 */
#include "update/data/image_crc.h"

#include <algorithm>
#include <cstring>

#include "foundation/crc32.h"

const PlaceholderResource kPlaceholderResources[6] = {
    {"SERVER_URL_HERE:", 133, L"SERVER_URL"},   {"UPDATE_PATH_HERE:", 134, L"UPDATE_PATH"},
    {"LANGUAGE_HERE:", 135, L"LANGUAGE"},       {"AFFILIATE_ID_HERE:", 136, L"AFFILIATE_ID"},
    {"REFERRER_ID_HERE:", 137, L"REFERRER_ID"}, {"PROMOCODE_HERE:", 138, L"PROMOCODE"},
};

int64_t FindLastOccurrence(const uint8_t* data, size_t length, const char* marker)
{
    const size_t n = std::strlen(marker);
    if (!data || n == 0 || n > length)
        return -1;
    // Starts at length - n, the last place where the marker fits; decrementing inside the test
    // lets i reach 0 without wrapping.
    for (size_t i = length - n + 1; i-- > 0;) {
        if (data[i] == static_cast<uint8_t>(marker[0]) && std::memcmp(data + i, marker, n) == 0)
            return static_cast<int64_t>(i);
    }
    return -1;
}

uint32_t ImageCrcWithout(const uint8_t* data, size_t length, std::vector<ImageRange> excluded)
{
    std::sort(excluded.begin(), excluded.end(),
              [](const ImageRange& a, const ImageRange& b) { return a.begin < b.begin; });
    uint32_t crc = 0xFFFFFFFF;
    uint64_t position = 0;
    const auto include = [&](uint64_t end) {
        end = std::min<uint64_t>(end, length);
        while (position < end) {
            // Crc32Continue takes a 32-bit-safe length per call.
            const uint64_t part = std::min<uint64_t>(end - position, 1u << 30);
            crc = Crc32Continue(data + position, static_cast<size_t>(part), crc);
            position += part;
        }
    };
    for (const ImageRange& range : excluded) {
        if (range.end <= range.begin)
            continue;
        include(range.begin);
        // After 10-20, a range 15-18 leaves position at 20, so overlapping ranges never move it
        // back.
        position = std::max<uint64_t>(position, std::min<uint64_t>(range.end, length));
    }
    include(length);
    return crc;
}
