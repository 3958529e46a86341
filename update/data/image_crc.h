// CRC-32 of a launcher image without its six placeholder fields, so every distributed copy of
// one build has the same value.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct PlaceholderResource {
    const char* marker;
    int id;
    const wchar_t* type;
};
extern const PlaceholderResource kPlaceholderResources[6];

struct ImageRange {
    uint64_t begin;
    uint64_t end; // one past the last byte
};

// Offset of the last occurrence of `marker` in the data, or -1.
int64_t FindLastOccurrence(const uint8_t* data, size_t length, const char* marker);

// Chains Crc32Continue from 0xFFFFFFFF over every byte outside the excluded ranges (which may
// touch, overlap or start the image); an empty or fully excluded image gives 0xFFFFFFFF.
uint32_t ImageCrcWithout(const uint8_t* data, size_t length, std::vector<ImageRange> excluded);

// 0 with the CRC stored, or the Win32 error of the last attempt to open the running launcher.
// With image data the CRC covers that data; the placeholder sizes are those of the running
// launcher's resources.
uint32_t GetLauncherImageCrc(const uint8_t* image, size_t length, uint32_t& crc);
