#include "update/archive/rar_reader.h"

#include "foundation/crc32.h"
#include "update/archive/rar_name_text.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

const int32_t kMarkSize = 7;
const int32_t kSelfExtractorSearch = 0xFFFF0;
const uint8_t kStoredMethod15 = 0x30;
const uint8_t kStoredMethod14 = 0;
// Encryption versions above this one came with RAR 5.0.
const uint8_t kMaxEncryptVersion = 36;
// Output for compressed data is reserved up front up to the larger of a fixed size and a
// ratio to the packed size; beyond that the buffer grows as the data really comes, so a
// small archive that states a huge size does not get its memory before it delivers.
const uint64_t kReserveRatio = 64;
const uint64_t kReserveSlack = 16u << 20;
const uint64_t kReserveAlways = 256u << 20;

uint16_t Checksum14(const uint8_t* data, uint32_t size)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) {
        sum = (sum + data[i]) & 0xFFFF;
        sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
    }
    return static_cast<uint16_t>(sum);
}

} // namespace

RarReader::~RarReader()
{
    ReleaseStream();
}

void RarReader::ReleaseStream()
{
    if (m_stream != nullptr) {
        m_stream->Close();
        delete m_stream;
        m_stream = nullptr;
    }
}

bool RarReader::SeekTo(int64_t position)
{
    if (position < 0 || position > m_archiveSize)
        return false;
    return m_stream->Seek(static_cast<int32_t>(position), ISimpleReadStream::kSeekFromStart);
}

bool RarReader::Open(ISimpleReadStream* stream)
{
    m_entryCount = 0;
    ReleaseStream();
    m_currentName.clear();
    m_currentNameW.clear();
    if (stream == nullptr)
        return false;
    m_stream = stream;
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
    m_engine.reset(new (std::nothrow) RarUnpackEngine);
    if (!m_engine || !m_engine->Init()) {
        m_engine.reset();
        return false;
    }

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
    std::vector<uint8_t> area;
    try {
        area.assign(kSelfExtractorSearch + kMarkSize, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!m_stream->Read(area.data(), kSelfExtractorSearch))
        return false;
    for (int32_t i = 0; i < kSelfExtractorSearch; ++i) {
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
    if (m_stream == nullptr)
        return false;
    m_currentName.clear();
    m_currentNameW.clear();
    m_output.Reset();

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

    const bool directory = IsRarDirectory(block, m_format);
    SetCurrentName(block, directory);
    if (directory)
        return true;
    const bool ok = UnpackEntry(block) && CheckEntry(block);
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
    for (char& c : m_currentName) {
        if (c == '/')
            c = '\\';
    }
    for (char16_t& c : m_currentNameW) {
        if (c == u'/')
            c = u'\\';
    }
    if (directory) {
        m_currentName.push_back('\\');
        m_currentNameW.push_back(u'\\');
    }
}

bool RarReader::UnpackEntry(const RarBlock& block)
{
    // Enciphered entries cannot come out right without a password, and parts of a file
    // split across volumes are never whole here.
    if (block.flags & (kRarFileEncrypted | kRarFileSplitBefore | kRarFileSplitAfter))
        return false;
    if (block.unpackedSize > m_maxEntrySize ||
        block.packedSize > static_cast<uint64_t>(m_archiveSize))
        return false;
    const int64_t dataStart = block.nextPosition - static_cast<int64_t>(block.packedSize);
    if (block.nextPosition > m_archiveSize || dataStart < block.position || !SeekTo(dataStart))
        return false;
    const uint32_t size = static_cast<uint32_t>(block.unpackedSize);

    const uint8_t stored = m_format == RarFormat::kRar14 ? kStoredMethod14 : kStoredMethod15;
    if (block.method == stored) {
        if (size > block.packedSize || !m_output.EnsureFree(size))
            return false;
        if (size == 0)
            return true;
        uint8_t* at = m_output.WriteAddress(size);
        return at != nullptr && m_stream->Read(at, static_cast<int32_t>(size)) &&
               m_output.Commit(size);
    }

    uint64_t reserve = block.packedSize * kReserveRatio + kReserveSlack;
    if (reserve < kReserveAlways)
        reserve = kReserveAlways;
    if (reserve > size)
        reserve = size;
    if (!m_output.EnsureFree(static_cast<uint32_t>(reserve)))
        return false;
    bool solid;
    if (block.unpackVersion <= 15)
        solid = m_solid && m_extractedCount > 0;
    else
        solid = (block.flags & kRarFileSolid) != 0;
    return m_engine->Unpack(*m_stream, block.packedSize, size, block.unpackVersion, solid,
                            m_output);
}

bool RarReader::CheckEntry(const RarBlock& block) const
{
    const uint8_t* data = m_output.Data();
    const uint32_t size = m_output.Size();
    if (m_format == RarFormat::kRar14)
        return Checksum14(data, size) == block.fileCrc;
    return Crc32Continue(data, size, 0) == block.fileCrc;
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
