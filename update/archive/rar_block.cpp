/*
 * Decodes header bytes the caller has already read and touches no stream itself. For the 1.5-4.x
 * format the caller takes the header size from the first 7 bytes, reads that many, and gets back a
 * RarBlock whose nextPosition leads to the following header. The public header decoders clear the
 * block before filling it, so its fields count only after kOk. The folder and dictionary functions
 * then work from the flags, attributes and version of a decoded block.
 */
#include "update/archive/rar_block.h"

#include "foundation/crc32.h"
#include "update/archive/rar_library.h"

#include <cstring>

namespace {

uint16_t Get16(const uint8_t* p)
{
    // Low byte first, whatever the host's order or p's alignment: 34 12 reads as 0x1234.
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    // Each byte is widened before its shift; as an int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Header check value: the low 16 bits of the CRC-32 of the header from its type byte on.
uint16_t HeaderCrc(const uint8_t* p, uint32_t headerSize)
{
    // The first two bytes are the stored value itself and stay out of the sum. Callers check for
    // at least 11 bytes first, so the subtraction cannot wrap.
    return static_cast<uint16_t>(Crc32Continue(p + 2, headerSize - 2, 0) & 0xFFFF);
}

RarHeaderStatus DecodeFileFields(const uint8_t* p, uint32_t headerSize, RarBlock& block)
{
    const uint32_t fixed = 32;
    if (headerSize < fixed)
        return RarHeaderStatus::kBroken;
    const uint32_t lowPacked = Get32(p + 7);
    const uint32_t lowUnpacked = Get32(p + 11);
    block.fileCrc = Get32(p + 16);
    block.unpackVersion = p[24];
    block.method = p[25];
    const uint32_t nameSize = Get16(p + 26);
    block.attributes = Get32(p + 28);
    uint32_t namePos = fixed;
    uint32_t highPacked = 0;
    uint32_t highUnpacked = 0;
    // The high halves sit between the fixed part and the name, which then starts at 40 instead of
    // 32. A high half of 1 with a low half of 0 is 4 GiB.
    if (block.flags & kRarFileLarge) {
        if (headerSize < fixed + 8)
            return RarHeaderStatus::kBroken;
        highPacked = Get32(p + 32);
        highUnpacked = Get32(p + 36);
        namePos += 8;
    }
    // namePos is at most headerSize here, so the subtraction cannot wrap: a 40-byte header with
    // the name at 32 has room for 8 name bytes.
    if (nameSize == 0 || nameSize > headerSize - namePos)
        return RarHeaderStatus::kBroken;
    block.packedSize = (static_cast<uint64_t>(highPacked) << 32) | lowPacked;
    block.unpackedSize = (static_cast<uint64_t>(highUnpacked) << 32) | lowUnpacked;
    const uint8_t* name = p + namePos;
    if (block.flags & kRarFileUnicode) {
        block.unicodeName = DecodeRarUnicodeName(name, nameSize);
        // Only the bytes before the NUL are the narrow name; with no NUL the whole field is, and
        // unicodeName stays empty.
        const void* zero = std::memchr(name, 0, nameSize);
        const size_t narrowLength = zero ? static_cast<const uint8_t*>(zero) - name : nameSize;
        block.name.assign(reinterpret_cast<const char*>(name), narrowLength);
    } else {
        block.name.assign(reinterpret_cast<const char*>(name), nameSize);
    }
    return RarHeaderStatus::kOk;
}

} // namespace

RarFormat ClassifyRarMark(const uint8_t* p)
{
    if (p[0] == 'R' && p[1] == 'E' && p[2] == '~' && p[3] == '^')
        return RarFormat::kRar14;
    if (p[0] == 'R' && p[1] == 'a' && p[2] == 'r' && p[3] == '!' && p[4] == 0x1A && p[5] == 0x07)
        return p[6] == 0 ? RarFormat::kRar15 : RarFormat::kRar50;
    return RarFormat::kNone;
}

uint32_t RarHeaderSize(const uint8_t* base)
{
    return Get16(base + 5);
}

RarHeaderStatus DecodeRar15Header(const uint8_t* p, uint32_t headerSize, int64_t position,
                                  RarBlock& block)
{
    block = RarBlock();
    if (headerSize < kRarBaseHeaderSize)
        return RarHeaderStatus::kBroken;
    block.type = p[2];
    block.flags = Get16(p + 3);
    block.headerSize = headerSize;
    block.position = position;

    uint64_t dataSize = 0;
    if (block.type == kRarBlockFile || block.type == kRarBlockNewSub) {
        if (headerSize < 11)
            return RarHeaderStatus::kBroken;
        if (block.type == kRarBlockFile) {
            const RarHeaderStatus status = DecodeFileFields(p, headerSize, block);
            if (status != RarHeaderStatus::kOk)
                return status;
            dataSize = block.packedSize;
        } else {
            dataSize = Get32(p + 7);
            // The high half is read only if the header reaches offset 36; a shorter one keeps the
            // low 32 bits alone.
            if ((block.flags & kRarFileLarge) && headerSize >= 36)
                dataSize |= static_cast<uint64_t>(Get32(p + 32)) << 32;
        }
        // A comment inside the header is not covered by the check value as a whole.
        if (!(block.flags & kRarFileComment) && HeaderCrc(p, headerSize) != Get16(p))
            return RarHeaderStatus::kBroken;
    } else if (block.type == kRarBlockOldSub || block.type == kRarBlockProtect ||
               (block.flags & kRarLongBlock)) {
        // Old-style sub-blocks and recovery records carry data whatever their flags say.
        if (headerSize < 11)
            return RarHeaderStatus::kBroken;
        dataSize = Get32(p + 7);
    }

    // Not an else branch: a main header with kRarLongBlock has already gone through the one above
    // for its data size.
    if (block.type == kRarBlockMain) {
        if (headerSize < 13)
            return RarHeaderStatus::kBroken;
        if (!(block.flags & kRarMainComment) && HeaderCrc(p, headerSize) != Get16(p))
            return RarHeaderStatus::kBroken;
        if ((block.flags & kRarMainEncryptVersion) && headerSize >= 14) {
            block.hasEncryptVersion = true;
            block.encryptVersion = p[13];
        }
    }

    // Archives are held in memory, so a block beyond 2^62 cannot exist.
    if (dataSize > (1ull << 62))
        return RarHeaderStatus::kBroken;
    // With a header at 20, 40 bytes long, and 100 bytes of data, the next block is at 160. The
    // limit above keeps the cast from going negative.
    block.nextPosition = position + headerSize + static_cast<int64_t>(dataSize);
    return RarHeaderStatus::kOk;
}

RarHeaderStatus DecodeRar14MainHeader(const uint8_t* p, int64_t position, RarBlock& block)
{
    block = RarBlock();
    block.type = kRarBlockMain;
    block.position = position;
    block.headerSize = Get16(p + 4);
    block.flags = p[6];
    if (block.headerSize < 7)
        return RarHeaderStatus::kBroken;
    block.nextPosition = position + block.headerSize;
    return RarHeaderStatus::kOk;
}

RarHeaderStatus DecodeRar14FileHeader(const uint8_t* p, const uint8_t* name, int64_t position,
                                      RarBlock& block)
{
    block = RarBlock();
    block.type = kRarBlockFile;
    block.position = position;
    block.packedSize = Get32(p);
    block.unpackedSize = Get32(p + 4);
    block.fileCrc = Get16(p + 8);
    block.headerSize = Get16(p + 10);
    block.attributes = p[16];
    // One byte of flags cannot hold kRarFileLarge or kRarFileUnicode, so sizes stay 32-bit and
    // unicodeName stays empty.
    block.flags = p[17];
    // The unpack engine accepts version 13 but not 10, so an entry marked 10 can only be read if
    // it is stored.
    block.unpackVersion = p[18] == 2 ? 13 : 10;
    const uint32_t nameSize = p[19];
    block.method = p[20];
    if (block.headerSize < kRar14FileHeaderSize + nameSize)
        return RarHeaderStatus::kBroken;
    block.name.assign(reinterpret_cast<const char*>(name), nameSize);
    block.nextPosition = position + block.headerSize + static_cast<int64_t>(block.packedSize);
    return RarHeaderStatus::kOk;
}

size_t RarDictionarySize(const RarBlock& block, RarFormat format)
{
    const size_t kSmallest = 0x10000;
    if (format == RarFormat::kRar14)
        return kSmallest;
    // Bits 5 to 7 as a number: flags 0x80 give 4, so 1 MiB. The value 7 gives 8 MiB, which
    // RarUnpackEngine::Init cuts to 4 MiB.
    const unsigned shift = (block.flags & kRarFileDirectoryMask) >> 5;
    return kSmallest << shift;
}

bool IsRarDirectory(const RarBlock& block, RarFormat format)
{
    if (format == RarFormat::kRar14)
        return (block.attributes & 0x10) != 0;
    if ((block.flags & kRarFileDirectoryMask) == kRarFileDirectoryMask)
        return true;
    // Archivers before 2.0 marked folders by their attribute only.
    return block.unpackVersion < 20 && (block.attributes & 0x10) != 0;
}

// Gives up at the first malformed sequence. out may then keep the text decoded so far, so it
// counts only when the result is true.
bool DecodeUtf8RarName(const std::string& bytes, std::u16string& out)
{
    out.clear();
    bool nonAscii = false;
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = static_cast<uint8_t>(bytes[i]);
        uint32_t c;
        size_t extra;
        if (lead < 0x80) {
            c = lead;
            extra = 0;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            c = lead & 0x1F;
            extra = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            c = lead & 0x0F;
            extra = 2;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            c = lead & 0x07;
            extra = 3;
        } else {
            return false;
        }
        if (extra > bytes.size() - 1 - i)
            return false;
        for (size_t k = 1; k <= extra; ++k) {
            const uint8_t next = static_cast<uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Six bits per following byte: E2 82 AC goes 0x2, 0x82, 0x20AC.
            c = (c << 6) | (next & 0x3F);
        }
        // Shortest forms only, no surrogates, nothing beyond U+10FFFF.
        if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
            (c >= 0xD800 && c < 0xE000))
            return false;
        if (extra > 0)
            nonAscii = true;
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600, split into 0x3D and 0x200, and so becomes D83D DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
        i += 1 + extra;
    }
    // Plain ASCII is reported as false, which sends the reader on to the OEM conversion.
    if (!nonAscii)
        out.clear();
    return nonAscii;
}
