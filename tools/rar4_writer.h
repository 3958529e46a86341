#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes RAR 4 archives whose entries are stored (method 0x30): a mark, a main header, one
// file block per file or folder, and an end block. Used at build time for the theme archive
// and the packed resources, and by tests to make fixtures.
class Rar4StoreWriter {
public:
    // Header fields a test may change to make unusual archives; the header CRC always matches.
    struct EntryOptions {
        uint16_t extraFlags =
            0; // OR-ed into the file flags (0x0004 encrypted, 0x0001/0x0002 split, 0x0010 solid)
        uint8_t unpackVersion = 20;
        uint8_t method = 0x30;
        int64_t declaredSize = -1; // unpacked size written to the header; -1 = the real size
        int64_t declaredCrc = -1; // CRC written to the header; -1 = the real CRC
    };

    explicit Rar4StoreWriter(uint16_t mainFlags = 0);

    // Names use "\" or "/" as the folder separator and are stored with "\". Only printable
    // ASCII is accepted, so the name bytes mean the same in every code page.
    bool AddFile(const std::string& name, const std::vector<uint8_t>& data);
    bool AddFile(const std::string& name, const std::vector<uint8_t>& data,
                 const EntryOptions& options);
    bool AddDirectory(const std::string& name);
    // Appends raw bytes, such as data packed by another program, with a file header of the
    // given unpacked size and CRC.
    bool AddPacked(const std::string& name, const std::vector<uint8_t>& packed,
                   const EntryOptions& options);

    // The archive with its end block (withEndBlock false leaves it out).
    std::vector<uint8_t> Finish(bool withEndBlock = true) const;

    static uint32_t Crc32(const std::vector<uint8_t>& data);

private:
    bool AddBlock(const std::string& name, const std::vector<uint8_t>& packed, uint16_t flags,
                  uint32_t attributes, const EntryOptions& options, uint32_t realCrc,
                  uint64_t realSize);

    std::vector<uint8_t> m_bytes;
};
