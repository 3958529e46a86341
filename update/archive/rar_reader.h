#pragma once

#include "foundation/buffer.h"
#include "update/archive/entry_output.h"
#include "update/archive/rar_block.h"
#include "update/archive/rar_library.h"
#include "update/archive/simple_read_stream.h"

#include <cstdint>
#include <memory>
#include <string>

// Reads RAR archives (formats 1.4 to 4.x) held in a stream and hands their entries out one at
// a time. RAR 5.0 archives and archives with enciphered headers are refused; no password is
// ever given, so enciphered entries fail.
class RarReader {
public:
    RarReader() = default;
    ~RarReader();
    RarReader(const RarReader&) = delete;
    RarReader& operator=(const RarReader&) = delete;

    // The reader owns the stream from here on. False for a null stream or a refused archive.
    bool Open(std::unique_ptr<ISimpleReadStream> stream);
    // True with a non-empty CurrentName(): an entry was unpacked and checked. True with an
    // empty name: no entries are left. False: no stream, or the entry is damaged, enciphered,
    // split across volumes or too large.
    bool ExtractNext();
    // Extracts entries up to the one of exactly this name; its bytes, or null.
    CBuffer* FindFile(const std::string& name);

    // The two steps of ExtractNext for entries too large for memory. NextEntry reads the next
    // entry's header: true with CurrentName() and CurrentSize() set, true with an empty name
    // when no entries are left, false for a damaged header. ExtractCurrent then hands the
    // entry's bytes to output as they are unpacked and checks them at the end (so output may
    // have received bytes of an entry that fails). Entries of a solid archive must all be
    // extracted, in order.
    bool NextEntry();
    bool ExtractCurrent(IEntryOutput& output);
    // The same into Output(), with the limit of ExtractNext.
    bool ExtractCurrent();
    // Unpacked size of the current entry as its header states it.
    uint64_t CurrentSize() const { return m_currentBlock.unpackedSize; }
    bool CurrentIsFolder() const { return m_currentIsFolder; }

    // Number of file blocks found by Open, folders included.
    int EntryCount() const { return m_entryCount; }
    // Name of the current entry in the ANSI code page, "\" between folders, a trailing "\"
    // for a folder; empty when there is none.
    const std::string& CurrentName() const { return m_currentName; }
    // The same name in UTF-16.
    const std::u16string& CurrentNameW() const { return m_currentNameW; }
    CBuffer& Output() { return m_output; }

    // Entries larger than this fail like damaged ones in ExtractNext (ExtractCurrent streams
    // and has no such limit).
    static const uint64_t kMaxEntrySize = 0x7FFFFFFF;
    // Lowers the limit, for callers that know their entries are small.
    void SetMaxEntrySize(uint64_t size)
    {
        m_maxEntrySize = size < kMaxEntrySize ? size : kMaxEntrySize;
    }

private:
    enum class HeaderResult { kBlock, kEnd, kBroken };

    bool OpenAttached();
    void ReleaseStream();
    bool CheckSignature();
    bool FindSelfExtractorMark(RarFormat& format);
    HeaderResult ReadBlockAt(int64_t position, RarBlock& block);
    bool SeekTo(int64_t position);
    bool IsStored(const RarBlock& block) const;
    bool UnpackEntry(const RarBlock& block, IEntryOutput& output);
    void SetCurrentName(const RarBlock& block, bool directory);

    std::unique_ptr<ISimpleReadStream> m_stream;
    int64_t m_archiveSize = 0;
    RarFormat m_format = RarFormat::kNone;
    bool m_solid = false;
    int64_t m_sfxOffset = 0;
    int64_t m_nextBlock = 0;
    int m_extractedCount = 0;
    int m_entryCount = 0;
    uint64_t m_maxEntrySize = kMaxEntrySize;
    std::string m_currentName;
    std::u16string m_currentNameW;
    RarBlock m_currentBlock;
    bool m_currentIsFolder = false;
    bool m_currentExtracted = true;
    CBuffer m_output;
    std::unique_ptr<RarUnpackEngine> m_engine;
};
