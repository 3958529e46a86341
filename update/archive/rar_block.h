#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Block headers of RAR archives before format 5.0: the 1.4 format ("RE~^") and the
// 1.5 to 4.x format ("Rar!" 1A 07 00). Pure decoding of header bytes; the walk is RarReader's.
enum class RarFormat { kNone, kRar14, kRar15, kRar50 };

// Classifies the 7 bytes at p as a mark.
RarFormat ClassifyRarMark(const uint8_t* p);

enum : uint8_t {
    kRarBlockMain = 0x73,
    kRarBlockFile = 0x74,
    kRarBlockOldSub = 0x77,
    kRarBlockProtect = 0x78,
    kRarBlockNewSub = 0x7A,
    kRarBlockEnd = 0x7B,
};

enum : uint16_t {
    kRarMainVolume = 0x0001,
    kRarMainComment = 0x0002,
    kRarMainSolid = 0x0008,
    kRarMainHeadersEncrypted = 0x0080,
    kRarMainEncryptVersion = 0x0200,

    kRarFileSplitBefore = 0x0001,
    kRarFileSplitAfter = 0x0002,
    kRarFileEncrypted = 0x0004,
    kRarFileComment = 0x0008,
    kRarFileSolid = 0x0010,
    kRarFileDirectoryMask = 0x00E0,
    kRarFileLarge = 0x0100,
    kRarFileUnicode = 0x0200,
    kRarLongBlock = 0x8000,
};

// Base header of the 1.5-4.x format: 7 bytes, 11 with the added size of a long block.
const size_t kRarBaseHeaderSize = 7;
// File header of the 1.4 format, up to the name.
const size_t kRar14FileHeaderSize = 21;

struct RarBlock {
    uint8_t type = 0;
    uint16_t flags = 0;
    uint32_t headerSize = 0;
    int64_t position = 0; // stream offset of the header
    int64_t nextPosition = 0; // stream offset of the block after this one and its data

    // Main header.
    bool hasEncryptVersion = false;
    uint8_t encryptVersion = 0;

    // File header.
    uint64_t packedSize = 0;
    uint64_t unpackedSize = 0;
    uint32_t fileCrc = 0;
    uint8_t unpackVersion = 0;
    uint8_t method = 0;
    uint32_t attributes = 0;
    std::string name; // the name bytes as stored (OEM code page)
    std::u16string unicodeName; // decoded from the Unicode name field, empty when there is none
};

enum class RarHeaderStatus { kOk, kTruncated, kBroken };

// Size of the whole 1.5-4.x header that begins with these 7 base bytes (0 when impossible).
uint32_t RarHeaderSize(const uint8_t* base);

// Decodes a whole 1.5-4.x header (headerSize bytes at p, taken from stream offset position).
// kBroken for a header whose check value or fields do not hold together.
RarHeaderStatus DecodeRar15Header(const uint8_t* p, uint32_t headerSize, int64_t position,
                                  RarBlock& block);

// Decodes a 1.4 main header (7 bytes at p, the mark included).
RarHeaderStatus DecodeRar14MainHeader(const uint8_t* p, int64_t position, RarBlock& block);

// Decodes a 1.4 file header: the fixed 21 bytes at p, then the name bytes.
RarHeaderStatus DecodeRar14FileHeader(const uint8_t* p, const uint8_t* name, int64_t position,
                                      RarBlock& block);

// True when the entry is a folder.
bool IsRarDirectory(const RarBlock& block, RarFormat format);

// The dictionary size the entry's header states: 64 KiB for the 1.4 format, else 64 KiB shifted
// by the header's three dictionary bits (the value 7, a folder's, reads as the largest).
size_t RarDictionarySize(const RarBlock& block, RarFormat format);

// Names without a Unicode field that some archivers wrote in UTF-8: true, with the text, when
// the bytes hold non-ASCII characters and are well-formed UTF-8 (a legacy code-page name
// practically never is).
bool DecodeUtf8RarName(const std::string& bytes, std::u16string& out);
