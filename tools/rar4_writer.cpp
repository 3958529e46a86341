/*
 * Builds an archive in memory as one growing byte vector. The constructor puts down the mark and
 * main header, each add call goes through AddBlock, and Finish returns a copy of the result.
 * Headers are assembled in a separate vector with two zero bytes in front, which SealHeader
 * overwrites once the rest is complete. Entries keep the order of the calls, and a refused entry
 * leaves the bytes gathered so far unchanged.
 */
#include "tools/rar4_writer.h"

#include <zlib.h>

namespace {

const uint8_t kMark[7] = {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00};
const uint16_t kLongBlock = 0x8000;
const uint16_t kDirectoryFlags = 0x00E0;
const uint16_t kLargeFile = 0x0100;
const uint8_t kHostWin32 = 2;
const uint32_t kAttrDirectory = 0x10;
const uint32_t kAttrArchive = 0x20;
// 2020-01-01 00:00:00 as a DOS date and time, so that builds are reproducible.
const uint32_t kFixedDosTime = (40u << 25) | (1u << 21) | (1u << 16);

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Header CRC: the low 16 bits of the CRC-32 of the header from its type byte on.
void SealHeader(std::vector<uint8_t>& header)
{
    // The first two bytes are the CRC field itself and stay out of the sum. Seal last: a later
    // change to the bytes after them makes the CRC wrong.
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, header.data() + 2, static_cast<uInt>(header.size() - 2)));
    header[0] = static_cast<uint8_t>(crc);
    header[1] = static_cast<uint8_t>(crc >> 8);
}

bool NormaliseName(const std::string& name, std::string& out)
{
    out.clear();
    for (char c : name) {
        // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it
        // is unsigned, they fail the second.
        if (c < 0x20 || c > 0x7E)
            return false;
        out.push_back(c == '/' ? '\\' : c);
    }
    // "skins/" is stored as "skins", while "/" alone ends up empty and is refused.
    while (!out.empty() && out.back() == '\\')
        out.pop_back();
    return !out.empty() && out.size() < 0x10000;
}

} // namespace

Rar4StoreWriter::Rar4StoreWriter(uint16_t mainFlags)
{
    m_bytes.assign(kMark, kMark + sizeof(kMark));
    std::vector<uint8_t> main;
    Put16(main, 0);
    main.push_back(0x73);
    Put16(main, mainFlags);
    Put16(main, 13);
    Put16(main, 0); // reserved
    Put32(main, 0); // reserved
    SealHeader(main);
    m_bytes.insert(m_bytes.end(), main.begin(), main.end());
}

uint32_t Rar4StoreWriter::Crc32(const std::vector<uint8_t>& data)
{
    uLong crc = crc32(0, Z_NULL, 0);
    size_t done = 0;
    while (done < data.size()) {
        // zlib takes the length as uInt, usually 32 bits, so the data goes in by pieces of at most
        // 1 GiB. Empty data skips the loop and gives 0.
        const size_t chunk = data.size() - done > 0x40000000u ? 0x40000000u : data.size() - done;
        crc = crc32(crc, data.data() + done, static_cast<uInt>(chunk));
        done += chunk;
    }
    return static_cast<uint32_t>(crc);
}

bool Rar4StoreWriter::AddFile(const std::string& name, const std::vector<uint8_t>& data)
{
    return AddFile(name, data, EntryOptions());
}

bool Rar4StoreWriter::AddFile(const std::string& name, const std::vector<uint8_t>& data,
                              const EntryOptions& options)
{
    return AddBlock(name, data, 0, kAttrArchive, options, Crc32(data), data.size());
}

bool Rar4StoreWriter::AddDirectory(const std::string& name)
{
    return AddBlock(name, std::vector<uint8_t>(), kDirectoryFlags, kAttrDirectory, EntryOptions(),
                    0, 0);
}

bool Rar4StoreWriter::AddPacked(const std::string& name, const std::vector<uint8_t>& packed,
                                const EntryOptions& options)
{
    // The unpacked size and CRC are not worked out from packed bytes, so a declared value left at
    // -1 is written as 0.
    return AddBlock(name, packed, 0, kAttrArchive, options, 0, 0);
}

bool Rar4StoreWriter::AddBlock(const std::string& name, const std::vector<uint8_t>& packed,
                               uint16_t flags, uint32_t attributes, const EntryOptions& options,
                               uint32_t realCrc, uint64_t realSize)
{
    std::string stored;
    if (!NormaliseName(name, stored))
        return false;
    const uint64_t size =
        options.declaredSize >= 0 ? static_cast<uint64_t>(options.declaredSize) : realSize;
    // The option is 64 bits wide so that -1 stays distinct from a real CRC of 0xFFFFFFFF.
    const uint32_t crc =
        options.declaredCrc >= 0 ? static_cast<uint32_t>(options.declaredCrc) : realCrc;
    const uint64_t packedSize = packed.size();
    flags |= kLongBlock | options.extraFlags;
    const bool large = (size >> 32) != 0 || (packedSize >> 32) != 0;
    if (large)
        flags |= kLargeFile;

    std::vector<uint8_t> header;
    Put16(header, 0);
    header.push_back(0x74);
    Put16(header, flags);
    // The fixed fields take 32 bytes and the two high halves 8 more. A 7-character name gives 39,
    // or 47 for a large entry.
    Put16(header, static_cast<uint32_t>(32 + (large ? 8 : 0) + stored.size()));
    Put32(header, static_cast<uint32_t>(packedSize));
    Put32(header, static_cast<uint32_t>(size));
    header.push_back(kHostWin32);
    Put32(header, crc);
    Put32(header, kFixedDosTime);
    header.push_back(options.unpackVersion);
    header.push_back(options.method);
    Put16(header, static_cast<uint32_t>(stored.size()));
    Put32(header, attributes);
    if (large) {
        Put32(header, static_cast<uint32_t>(packedSize >> 32));
        Put32(header, static_cast<uint32_t>(size >> 32));
    }
    header.insert(header.end(), stored.begin(), stored.end());
    // Put16 keeps just the low 16 bits of the length, so a longer header must be refused before
    // anything is appended. Without the large fields, the longest name that fits is 65,503
    // characters.
    if (header.size() > 0xFFFF)
        return false;
    SealHeader(header);
    m_bytes.insert(m_bytes.end(), header.begin(), header.end());
    m_bytes.insert(m_bytes.end(), packed.begin(), packed.end());
    return true;
}

std::vector<uint8_t> Rar4StoreWriter::Finish(bool withEndBlock) const
{
    // The closing block goes into the copy alone, so more entries can be added and Finish called
    // again.
    std::vector<uint8_t> out = m_bytes;
    if (withEndBlock) {
        std::vector<uint8_t> end;
        Put16(end, 0);
        end.push_back(0x7B);
        Put16(end, 0x4000);
        Put16(end, 7);
        SealHeader(end);
        out.insert(out.end(), end.begin(), end.end());
    }
    return out;
}
