#pragma once

#include "update/archive/entry_output.h"
#include "update/archive/simple_read_stream.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// The parts of the UnRAR library that the RAR reader uses: the Unicode name decoder and the
// decompression algorithms, fed from a stream and writing to an entry output.

// Decodes the Unicode part of a 1.5-4.x name field (narrow name, NUL, encoded name); empty
// when the field has none.
std::u16string DecodeRarUnicodeName(const uint8_t* field, size_t length);

class RarUnpackEngine {
public:
    // The largest sliding window: the largest dictionary of the formats read.
    static const size_t kMaxWindowSize = 0x400000;

    RarUnpackEngine();
    ~RarUnpackEngine();
    RarUnpackEngine(const RarUnpackEngine&) = delete;
    RarUnpackEngine& operator=(const RarUnpackEngine&) = delete;

    // Makes the window at least the entry's dictionary size (at most kMaxWindowSize; the
    // library's own minimum applies). The window is kept for the next entries and only grows,
    // its bytes carried over for a solid entry. False when memory is short.
    bool Init(size_t windowSize, bool solid);
    // True for the unpack versions the library decodes (before format 5.0).
    static bool IsSupportedVersion(uint8_t unpackVersion);
    // Decompresses one entry: reads at most packedSize bytes from the stream's position and
    // hands at most unpackedSize bytes to out. False when the data is damaged, the stream
    // ends early, fewer bytes come out than stated, or out refuses them. Never throws.
    bool Unpack(ISimpleReadStream& stream, uint64_t packedSize, uint64_t unpackedSize,
                uint8_t unpackVersion, bool solid, IEntryOutput& out);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
