#pragma once

#include "update/archive/entry_output.h"
#include "update/archive/simple_read_stream.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct libdeflate_decompressor;

// Result codes of CZipFile (HRESULT values).
enum : uint32_t {
    kZipOk = 0,
    kZipNotFound = 1,
    kZipNoEndRecord = 0x800400C9,
    kZipFormatError = 0x800400CA,
    kZipUnsupportedMethod = 0x800400CC,
    kZipNoEntries = 0x800400CD,
    kZipInvalidArg = 0x80070057,
    kZipNullPointer = 0x80004003,
};

// Reads single-disk ZIP archives without comment, ZIP64, encryption or data descriptors.
// Entry names use "\" as the folder separator.
class CZipFile {
public:
    CZipFile() = default;
    virtual ~CZipFile();

    CZipFile(const CZipFile&) = delete;
    CZipFile& operator=(const CZipFile&) = delete;

    // The reader owns the stream from here on, also when the archive is refused.
    uint32_t Open(std::unique_ptr<ISimpleReadStream> stream);
    uint32_t Find(const std::string& name, int* index) const;
    // Uncompressed size from the central directory; -1 for an index out of range.
    int64_t GetEntrySize(int index) const;
    // The buffer must hold GetEntrySize(index) bytes.
    uint32_t Extract(int index, void* buffer);
    // The same, handing the bytes to output as they are unpacked, in blocks of at most 1 MiB.
    uint32_t ExtractTo(int index, IEntryOutput& output);
    std::string GetEntryName(int index) const;
    int GetEntryCount() const { return m_entryCount; }
    // Packed entries read whole go to this buffer from now on instead of one of the reader's
    // own, so that a caller reading many archives keeps its pages from one to the next.
    void UsePackedBuffer(std::vector<uint8_t>& buffer) { m_packedBuffer = &buffer; }

private:
    void CloseArchive();
    bool ReadDirectory(int64_t endRecordPos, uint32_t directorySize, uint16_t count);
    // Exactly one of buffer and output is given.
    uint32_t ExtractEntry(int index, uint8_t* buffer, IEntryOutput* output);
    uint32_t ExtractStored(uint32_t packedSize, uint32_t size, uint8_t* buffer,
                           IEntryOutput* output);
    uint32_t ExtractDeflated(uint32_t packedSize, uint32_t size, uint8_t* buffer,
                             IEntryOutput* output);
    // Inflates the packed data in one pass from a copy in memory; false when that pass does
    // not give exactly size bytes (the streaming inflate then decides).
    bool InflateWhole(uint32_t packedSize, uint32_t size, uint8_t* buffer);
    uint64_t RemainingBytes();

    std::unique_ptr<ISimpleReadStream> m_stream;
    std::vector<uint8_t> m_directory;
    std::vector<uint32_t> m_recordStarts;
    uint16_t m_entryCount = 0;
    std::map<std::string, int> m_names;
    // Kept from entry to entry of an archive: fresh pages for each would cost a good part of
    // the inflating.
    std::vector<uint8_t> m_packed;
    std::vector<uint8_t>* m_packedBuffer = &m_packed;
    libdeflate_decompressor* m_inflater = nullptr;
};
