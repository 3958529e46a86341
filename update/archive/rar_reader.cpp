#include "update/archive/rar_reader.h"

#include "foundation/crc32.h"
#include "update/archive/rar_name_text.h"

#include <cstring>
#include <new>
#include <utility>
#include <vector>

namespace {

const int32_t kMarkSize = 7;
const int32_t kSelfExtractorSearch = 0xFFFF0;
const uint8_t kStoredMethod15 = 0x30;
const uint8_t kStoredMethod14 = 0;
// Encryption versions above this one came with RAR 5.0.
const uint8_t kMaxEncryptVersion = 36;
// Output for compressed data is reserved up front up to a ratio to the packed size (and never
// beyond the stated size); beyond that the buffer grows as the data really comes, so a small
// archive that states a huge size does not get its memory before it delivers.
const uint64_t kReserveRatio = 64;
const uint64_t kReserveSlack = 64u << 10;
// Stored data passes through a block of this size.
const uint32_t kStoredBlock = 1u << 20;

// Collects an entry in the reader's buffer. Beyond what was reserved up front the buffer grows
// by doubling, so output much larger than the packed data is only held as far as it comes.
class CBufferOutput : public IEntryOutput {
public:
    CBufferOutput(CBuffer& buffer, uint64_t limit) : m_buffer(buffer), m_limit(limit) {}
    bool Write(const uint8_t* data, uint32_t length) override
    {
        if (length > m_limit - m_buffer.Size())
            return false;
        if (m_buffer.FreeSpace() < length) {
            uint64_t want = static_cast<uint64_t>(m_buffer.Capacity()) * 2;
            if (want < uint64_t(m_buffer.Size()) + length)
                want = uint64_t(m_buffer.Size()) + length;
            if (want > m_limit)
                want = m_limit;
            if (!m_buffer.Reserve(static_cast<uint32_t>(want)))
                return false;
        }
        return m_buffer.Append(data, length) == length;
    }

private:
    CBuffer& m_buffer;
    uint64_t m_limit;
};

// Passes the bytes on and keeps the entry's check value: CRC-32 for the 1.5-4.x format, the
// rotating 16-bit sum for the 1.4 format.
class CCheckedOutput : public IEntryOutput {
public:
    CCheckedOutput(IEntryOutput& inner, bool rar14) : m_inner(inner), m_rar14(rar14) {}
    bool Write(const uint8_t* data, uint32_t length) override
    {
        if (m_rar14) {
            for (uint32_t i = 0; i < length; ++i) {
                m_sum = (m_sum + data[i]) & 0xFFFF;
                m_sum = ((m_sum << 1) | (m_sum >> 15)) & 0xFFFF;
            }
        } else {
            m_crc = Crc32Continue(data, length, m_crc);
        }
        m_count += length;
        return m_inner.Write(data, length);
    }
    bool Matches(const RarBlock& block) const
    {
        if (m_count != block.unpackedSize)
            return false;
        return m_rar14 ? m_sum == block.fileCrc : m_crc == block.fileCrc;
    }

private:
    IEntryOutput& m_inner;
    bool m_rar14;
    uint32_t m_crc = 0;
    uint32_t m_sum = 0;
    uint64_t m_count = 0;
};

} // namespace

RarReader::~RarReader()
{
    ReleaseStream();
}

void RarReader::ReleaseStream()
{
    if (m_stream != nullptr) {
        m_stream->Close();
        m_stream.reset();
    }
}

bool RarReader::SeekTo(int64_t position)
{
    if (position < 0 || position > m_archiveSize)
        return false;
    return m_stream->Seek(position, ISimpleReadStream::kSeekFromStart);
}

bool RarReader::Open(std::unique_ptr<ISimpleReadStream> stream)
{
    m_entryCount = 0;
    ReleaseStream();
    m_currentName.clear();
    m_currentNameW.clear();
    if (stream == nullptr)
        return false;
    m_stream = std::move(stream);
    if (!OpenAttached()) {
        // A refused archive is not read further.
        ReleaseStream();
        m_entryCount = 0;
        return false;
    }
    return true;
}

bool RarReader::OpenAttached()
{
    if (!m_stream->Seek(0, ISimpleReadStream::kSeekFromEnd))
        return false;
    m_archiveSize = m_stream->Tell();
    m_stream->Seek(0, ISimpleReadStream::kSeekFromStart);

    m_format = RarFormat::kNone;
    m_solid = false;
    m_sfxOffset = 0;
    m_nextBlock = 0;
    m_extractedCount = 0;
    // The decoder and its window are made when the first packed entry needs them.
    m_engine.reset();

    if (!CheckSignature())
        return false;

    // Count the file blocks up to the end block or the first header that cannot be read.
    int64_t position = m_nextBlock;
    RarBlock block;
    while (ReadBlockAt(position, block) == HeaderResult::kBlock) {
        if (block.type == kRarBlockFile)
            ++m_entryCount;
        if (block.type == kRarBlockEnd)
            break;
        position = block.nextPosition;
    }

    SeekTo(0);
    return CheckSignature();
}

bool RarReader::CheckSignature()
{
    uint8_t mark[kMarkSize];
    if (!m_stream->Read(mark, kMarkSize))
        return false;
    RarFormat format = ClassifyRarMark(mark);
    m_sfxOffset = 0;
    if (format == RarFormat::kNone && !FindSelfExtractorMark(format))
        return false;
    if (format == RarFormat::kRar50 || format == RarFormat::kNone)
        return false;
    m_format = format;

    RarBlock main;
    if (format == RarFormat::kRar14) {
        uint8_t header[kMarkSize];
        if (m_archiveSize - m_sfxOffset < kMarkSize || !SeekTo(m_sfxOffset) ||
            !m_stream->Read(header, kMarkSize) ||
            DecodeRar14MainHeader(header, m_sfxOffset, main) != RarHeaderStatus::kOk)
            return false;
    } else {
        if (ReadBlockAt(m_sfxOffset + kMarkSize, main) != HeaderResult::kBlock ||
            main.type != kRarBlockMain)
            return false;
        // Enciphered headers cannot be read without a password, which is never given.
        if (main.flags & kRarMainHeadersEncrypted)
            return false;
        if (main.hasEncryptVersion && main.encryptVersion > kMaxEncryptVersion)
            return false;
    }
    m_solid = (main.flags & kRarMainSolid) != 0;
    m_nextBlock = main.nextPosition;
    return SeekTo(m_nextBlock);
}

bool RarReader::FindSelfExtractorMark(RarFormat& format)
{
    const int64_t start = m_stream->Tell();
    // Only the bytes the archive holds are searched: beyond its end there is no mark.
    const int64_t left = m_archiveSize - start;
    if (left <= 0)
        return false;
    const int32_t searched =
        static_cast<int32_t>(left < kSelfExtractorSearch ? left : kSelfExtractorSearch);
    std::vector<uint8_t> area;
    try {
        area.assign(static_cast<size_t>(searched) + kMarkSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_stream->Read(area.data(), searched))
        return false;
    for (int32_t i = 0; i < searched; ++i) {
        if (area[i] != 'R')
            continue;
        const RarFormat found = ClassifyRarMark(&area[i]);
        if (found == RarFormat::kNone)
            continue;
        if (found == RarFormat::kRar14 && i > 0) {
            // A 1.4 self-extractor names itself at offsets 28 to 31.
            if (m_archiveSize < 32 || std::memcmp(&area[28 - start], "RSFX", 4) != 0)
                continue;
        }
        m_sfxOffset = start + i;
        format = found;
        return true;
    }
    return false;
}

RarReader::HeaderResult RarReader::ReadBlockAt(int64_t position, RarBlock& block)
{
    if (position < 0 || position >= m_archiveSize || !SeekTo(position))
        return HeaderResult::kEnd;
    const int64_t left = m_archiveSize - position;

    if (m_format == RarFormat::kRar14 && position > m_sfxOffset) {
        uint8_t fixed[kRar14FileHeaderSize];
        if (left < static_cast<int64_t>(kRar14FileHeaderSize) ||
            !m_stream->Read(fixed, sizeof(fixed)))
            return HeaderResult::kEnd;
        uint8_t name[256];
        const int32_t nameSize = fixed[19];
        if (left < static_cast<int64_t>(kRar14FileHeaderSize) + nameSize ||
            (nameSize > 0 && !m_stream->Read(name, nameSize)))
            return HeaderResult::kEnd;
        return DecodeRar14FileHeader(fixed, name, position, block) == RarHeaderStatus::kOk
                   ? HeaderResult::kBlock
                   : HeaderResult::kBroken;
    }

    uint8_t base[kRarBaseHeaderSize];
    if (left < static_cast<int64_t>(kRarBaseHeaderSize) || !m_stream->Read(base, sizeof(base)))
        return HeaderResult::kEnd;
    const uint32_t headerSize = RarHeaderSize(base);
    if (headerSize < kRarBaseHeaderSize)
        return HeaderResult::kBroken;
    if (left < headerSize)
        return HeaderResult::kEnd;
    std::vector<uint8_t> header(base, base + kRarBaseHeaderSize);
    header.resize(headerSize);
    if (headerSize > kRarBaseHeaderSize &&
        !m_stream->Read(header.data() + kRarBaseHeaderSize,
                        static_cast<int32_t>(headerSize - kRarBaseHeaderSize)))
        return HeaderResult::kEnd;
    if (DecodeRar15Header(header.data(), headerSize, position, block) != RarHeaderStatus::kOk)
        return HeaderResult::kBroken;
    return HeaderResult::kBlock;
}

bool RarReader::ExtractNext()
{
    m_output.Reset();
    if (!NextEntry())
        return false;
    if (m_currentName.empty() || m_currentIsFolder)
        return true;
    return ExtractCurrent();
}

bool RarReader::ExtractCurrent()
{
    m_output.Reset();
    if (m_currentName.empty() || m_currentIsFolder)
        return false;
    const uint64_t size = m_currentBlock.unpackedSize;
    if (size > m_maxEntrySize)
        return false;
    // Compressed output is reserved up to a ratio to the packed size, so that a small archive
    // stating a huge size does not get the memory before it delivers; stored output is reserved
    // whole (the packed data must hold it).
    uint64_t reserve = size;
    if (!IsStored(m_currentBlock)) {
        reserve = m_currentBlock.packedSize * kReserveRatio + kReserveSlack;
        if (reserve > size)
            reserve = size;
    } else if (size > m_currentBlock.packedSize) {
        return false;
    }
    if (!m_output.EnsureFree(static_cast<uint32_t>(reserve)))
        return false;
    CBufferOutput output(m_output, size);
    return ExtractCurrent(output);
}

bool RarReader::NextEntry()
{
    if (m_stream == nullptr)
        return false;
    m_currentName.clear();
    m_currentNameW.clear();
    m_currentBlock = RarBlock();
    m_currentIsFolder = false;
    if (!m_currentExtracted && !m_solid)
        SeekTo(m_nextBlock);
    m_currentExtracted = true;

    RarBlock block;
    for (;;) {
        const HeaderResult result = ReadBlockAt(m_nextBlock, block);
        if (result == HeaderResult::kEnd)
            return true;
        // A header whose bytes are all there but do not hold together is damage, not the end.
        if (result == HeaderResult::kBroken)
            return false;
        if (block.type == kRarBlockEnd)
            return true;
        m_nextBlock = block.nextPosition;
        if (block.type == kRarBlockFile)
            break;
    }

    m_currentIsFolder = IsRarDirectory(block, m_format);
    SetCurrentName(block, m_currentIsFolder);
    m_currentBlock = block;
    m_currentExtracted = m_currentIsFolder;
    return true;
}

bool RarReader::ExtractCurrent(IEntryOutput& output)
{
    if (m_stream == nullptr || m_currentName.empty() || m_currentExtracted)
        return false;
    m_currentExtracted = true;
    CCheckedOutput checked(output, m_format == RarFormat::kRar14);
    const bool ok = UnpackEntry(m_currentBlock, checked) && checked.Matches(m_currentBlock);
    ++m_extractedCount;
    if (!m_solid)
        SeekTo(m_nextBlock);
    return ok;
}

void RarReader::SetCurrentName(const RarBlock& block, bool directory)
{
    std::u16string utf8Name;
    if (!block.unicodeName.empty()) {
        m_currentNameW = block.unicodeName;
        m_currentName = RarWideNameToAnsi(block.unicodeName);
    } else if (DecodeUtf8RarName(block.name, utf8Name)) {
        m_currentNameW = utf8Name;
        m_currentName = RarWideNameToAnsi(utf8Name);
    } else {
        m_currentNameW = RarOemNameToWide(block.name);
        m_currentName = RarOemNameToAnsi(block.name);
    }
    // As RAR's own extraction does: "/" is a folder separator, ":" (a drive or a stream on
    // Windows) becomes "_".
    for (char& c : m_currentName) {
        if (c == '/')
            c = '\\';
        else if (c == ':')
            c = '_';
    }
    for (char16_t& c : m_currentNameW) {
        if (c == u'/')
            c = u'\\';
        else if (c == u':')
            c = u'_';
    }
    if (directory) {
        m_currentName.push_back('\\');
        m_currentNameW.push_back(u'\\');
    }
}

bool RarReader::IsStored(const RarBlock& block) const
{
    return block.method == (m_format == RarFormat::kRar14 ? kStoredMethod14 : kStoredMethod15);
}

bool RarReader::UnpackEntry(const RarBlock& block, IEntryOutput& output)
{
    // Enciphered entries cannot come out right without a password, and parts of a file
    // split across volumes are never whole here.
    if (block.flags & (kRarFileEncrypted | kRarFileSplitBefore | kRarFileSplitAfter))
        return false;
    if (block.packedSize > static_cast<uint64_t>(m_archiveSize))
        return false;
    const int64_t dataStart = block.nextPosition - static_cast<int64_t>(block.packedSize);
    if (block.nextPosition > m_archiveSize || dataStart < block.position || !SeekTo(dataStart))
        return false;

    if (IsStored(block)) {
        if (block.unpackedSize > block.packedSize)
            return false;
        std::vector<uint8_t> chunk;
        try {
            chunk.resize(static_cast<size_t>(block.unpackedSize < kStoredBlock ? block.unpackedSize
                                                                               : kStoredBlock));
        } catch (const std::bad_alloc&) {
            return false;
        }
        for (uint64_t left = block.unpackedSize; left > 0;) {
            const uint32_t n = static_cast<uint32_t>(left < kStoredBlock ? left : kStoredBlock);
            if (!m_stream->Read(chunk.data(), static_cast<int32_t>(n)) ||
                !output.Write(chunk.data(), n))
                return false;
            left -= n;
        }
        return true;
    }

    bool solid;
    if (block.unpackVersion <= 15)
        solid = m_solid && m_extractedCount > 0;
    else
        solid = (block.flags & kRarFileSolid) != 0;
    if (!m_engine)
        m_engine.reset(new (std::nothrow) RarUnpackEngine);
    if (!m_engine || !m_engine->Init(RarDictionarySize(block, m_format), solid))
        return false;
    return m_engine->Unpack(*m_stream, block.packedSize, block.unpackedSize, block.unpackVersion,
                            solid, output);
}

CBuffer* RarReader::FindFile(const std::string& name)
{
    for (;;) {
        if (!ExtractNext() || m_currentName.empty())
            return nullptr;
        if (m_currentName == name)
            return &m_output;
    }
}
