#include "update/archive/zip_file.h"

#include <libdeflate.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace {

const uint32_t kEndSignature = 0x06054B50;
const uint32_t kCentralSignature = 0x02014B50;
const uint32_t kLocalSignature = 0x04034B50;
const int32_t kEndRecordSize = 22;
const uint32_t kCentralRecordSize = 46;
const int32_t kLocalHeaderSize = 30;
// Entry names are handed on in buffers of 260 bytes with the terminating NUL.
const uint32_t kMaxNameLength = 259;
// Packed data is read, and output handed on, in blocks of at most these sizes.
const uint32_t kInputBlock = 256u << 10;
const uint32_t kOutputBlock = 1u << 20;
// Deflated entries unpacked into a caller's buffer whose packed data is at most this large are
// inflated in one pass from a copy of it in memory, about twice as fast as zlib's streaming.
const uint32_t kWholeInputLimit = 48u << 20;

uint16_t Get16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Get32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

} // namespace

CZipFile::~CZipFile()
{
    CloseArchive();
    if (m_inflater != nullptr)
        libdeflate_free_decompressor(m_inflater);
}

void CZipFile::CloseArchive()
{
    if (m_stream != nullptr) {
        m_stream->Close();
        m_stream.reset();
    }
    m_directory.clear();
    m_recordStarts.clear();
    m_names.clear();
    m_entryCount = 0;
    std::vector<uint8_t>().swap(m_packed);
}

uint32_t CZipFile::Open(std::unique_ptr<ISimpleReadStream> stream)
{
    CloseArchive();
    if (stream == nullptr)
        return kZipInvalidArg;
    m_stream = std::move(stream);

    uint8_t end[kEndRecordSize];
    if (!m_stream->Seek(-kEndRecordSize, ISimpleReadStream::kSeekFromEnd)) {
        CloseArchive();
        return kZipNoEndRecord;
    }
    const int64_t endPos = m_stream->Tell();
    if (!m_stream->Read(end, kEndRecordSize) || Get32(end) != kEndSignature) {
        CloseArchive();
        return kZipNoEndRecord;
    }
    if (!ReadDirectory(endPos, Get32(end + 12), Get16(end + 8))) {
        CloseArchive();
        return kZipFormatError;
    }
    return kZipOk;
}

bool CZipFile::ReadDirectory(int64_t endRecordPos, uint32_t directorySize, uint16_t count)
{
    // The directory is taken to end where the end record begins; it cannot be larger than
    // what lies before it, which bounds the allocation by the stream size.
    if (directorySize > endRecordPos)
        return false;
    if (static_cast<uint64_t>(count) * kCentralRecordSize > directorySize)
        return false;
    if (count != 0 && directorySize == 0)
        return false;
    try {
        m_directory.resize(directorySize);
        m_recordStarts.reserve(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (directorySize != 0) {
        if (!m_stream->Seek(endRecordPos - directorySize, ISimpleReadStream::kSeekFromStart) ||
            !m_stream->Read(m_directory.data(), static_cast<int32_t>(directorySize)))
            return false;
    }

    uint32_t pos = 0;
    for (uint16_t i = 0; i < count; ++i) {
        if (directorySize - pos < kCentralRecordSize)
            return false;
        uint8_t* record = m_directory.data() + pos;
        if (Get32(record) != kCentralSignature)
            return false;
        const uint32_t nameLength = Get16(record + 28);
        const uint64_t recordSize = static_cast<uint64_t>(kCentralRecordSize) + nameLength +
                                    Get16(record + 30) + Get16(record + 32);
        if (recordSize > directorySize - pos || nameLength > kMaxNameLength)
            return false;
        char* name = reinterpret_cast<char*>(record + kCentralRecordSize);
        for (uint32_t k = 0; k < nameLength; ++k) {
            if (name[k] == '/')
                name[k] = '\\';
        }
        m_recordStarts.push_back(pos);
        pos += static_cast<uint32_t>(recordSize);
    }

    m_entryCount = count;
    for (int i = 0; i < count; ++i)
        m_names[GetEntryName(i)] = i; // a later entry of the same name wins
    return true;
}

uint32_t CZipFile::Find(const std::string& name, int* index) const
{
    if (m_entryCount == 0)
        return kZipNoEntries;
    if (index == nullptr)
        return kZipNullPointer;
    auto it = m_names.find(name);
    if (it == m_names.end())
        return kZipNotFound;
    *index = it->second;
    return kZipOk;
}

int64_t CZipFile::GetEntrySize(int index) const
{
    if (index < 0 || index >= m_entryCount)
        return -1;
    return Get32(m_directory.data() + m_recordStarts[index] + 24);
}

std::string CZipFile::GetEntryName(int index) const
{
    if (index < 0 || index >= m_entryCount)
        return std::string();
    const uint8_t* record = m_directory.data() + m_recordStarts[index];
    return std::string(reinterpret_cast<const char*>(record + kCentralRecordSize),
                       Get16(record + 28));
}

uint32_t CZipFile::Extract(int index, void* buffer)
{
    if (m_entryCount != 0 && m_stream != nullptr && index >= 0 && index < m_entryCount &&
        buffer == nullptr)
        return kZipNullPointer;
    return ExtractEntry(index, static_cast<uint8_t*>(buffer), nullptr);
}

uint32_t CZipFile::ExtractTo(int index, IEntryOutput& output)
{
    return ExtractEntry(index, nullptr, &output);
}

uint32_t CZipFile::ExtractEntry(int index, uint8_t* buffer, IEntryOutput* output)
{
    if (m_entryCount == 0 || m_stream == nullptr)
        return kZipNoEntries;
    if (index < 0 || index >= m_entryCount)
        return kZipInvalidArg;

    const uint8_t* record = m_directory.data() + m_recordStarts[index];
    const uint32_t size = Get32(record + 24);
    const uint32_t localOffset = Get32(record + 42);
    uint8_t local[kLocalHeaderSize];
    if (!m_stream->Seek(localOffset, ISimpleReadStream::kSeekFromStart) ||
        !m_stream->Read(local, kLocalHeaderSize) || Get32(local) != kLocalSignature)
        return kZipFormatError;
    const int32_t skip = Get16(local + 26) + Get16(local + 28);
    if (skip != 0 && !m_stream->Seek(skip, ISimpleReadStream::kSeekFromCurrent))
        return kZipFormatError;

    const uint16_t method = Get16(local + 8);
    const uint32_t packedSize = Get32(local + 18);
    if (method == 0)
        return ExtractStored(packedSize, size, buffer, output);
    if (method == 8)
        return ExtractDeflated(packedSize, size, buffer, output);
    return kZipUnsupportedMethod;
}

uint32_t CZipFile::ExtractStored(uint32_t packedSize, uint32_t size, uint8_t* buffer,
                                 IEntryOutput* output)
{
    // A stored copy must fill the entry exactly: more would overrun the caller's buffer, less
    // would hand on a truncated file.
    if (packedSize != size)
        return kZipFormatError;
    if (size == 0)
        return kZipOk; // an empty file, as the zip tool stores it
    // The stream zero-fills a short read, so data cut off by the end of the archive is caught here.
    if (size > RemainingBytes())
        return kZipFormatError;
    if (buffer != nullptr)
        return m_stream->Read(buffer, static_cast<int32_t>(size)) ? kZipOk : kZipFormatError;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow)
                                         uint8_t[size < kOutputBlock ? size : kOutputBlock]);
    if (!block)
        return kZipFormatError;
    for (uint32_t left = size; left > 0;) {
        const uint32_t n = left < kOutputBlock ? left : kOutputBlock;
        if (!m_stream->Read(block.get(), static_cast<int32_t>(n)) || !output->Write(block.get(), n))
            return kZipFormatError;
        left -= n;
    }
    return kZipOk;
}

uint64_t CZipFile::RemainingBytes()
{
    const int64_t position = m_stream->Tell();
    if (!m_stream->Seek(0, ISimpleReadStream::kSeekFromEnd))
        return 0;
    const int64_t end = m_stream->Tell();
    if (!m_stream->Seek(position, ISimpleReadStream::kSeekFromStart) || end < position)
        return 0;
    return static_cast<uint64_t>(end - position);
}

uint32_t CZipFile::ExtractDeflated(uint32_t packedSize, uint32_t size, uint8_t* buffer,
                                   IEntryOutput* output)
{
    if (size == 0)
        return kZipOk;
    if (packedSize == 0 || packedSize > RemainingBytes())
        return kZipFormatError;
    if (buffer != nullptr && packedSize <= kWholeInputLimit) {
        // Whatever the one pass refuses (damage, data that goes on past the entry's size) is
        // inflated again below, so the outcome is the streaming inflate's in every case.
        const int64_t start = m_stream->Tell();
        if (InflateWhole(packedSize, size, buffer))
            return kZipOk;
        if (!m_stream->Seek(start, ISimpleReadStream::kSeekFromStart))
            return kZipFormatError;
    }

    // The packed data passes through a small buffer instead of a copy of its whole size; so
    // does the output when it goes to an IEntryOutput.
    const uint32_t chunkSize = packedSize < kInputBlock ? packedSize : kInputBlock;
    std::unique_ptr<uint8_t[]> chunk(new (std::nothrow) uint8_t[chunkSize]);
    std::unique_ptr<uint8_t[]> window;
    const uint32_t windowSize = size < kOutputBlock ? size : kOutputBlock;
    if (buffer == nullptr)
        window.reset(new (std::nothrow) uint8_t[windowSize]);
    if (!chunk || (buffer == nullptr && !window))
        return kZipFormatError;

    z_stream z;
    std::memset(&z, 0, sizeof(z));
    if (inflateInit2(&z, -15) != Z_OK)
        return kZipFormatError;
    if (buffer != nullptr) {
        z.next_out = buffer;
        z.avail_out = size;
    } else {
        z.next_out = window.get();
        z.avail_out = windowSize;
    }
    uint32_t windowRoom = windowSize; // room in the window when it was last emptied
    uint32_t left = packedSize;
    uint64_t handedOn = 0;
    int result = Z_OK;
    bool failed = false;
    for (;;) {
        if (z.avail_in == 0 && left > 0) {
            const uint32_t n = left < chunkSize ? left : chunkSize;
            if (!m_stream->Read(chunk.get(), static_cast<int32_t>(n))) {
                failed = true;
                break;
            }
            left -= n;
            z.next_in = chunk.get();
            z.avail_in = n;
        }
        const uLong inBefore = z.total_in;
        const uLong outBefore = z.total_out;
        result = inflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
        const bool progressed = z.total_in != inBefore || z.total_out != outBefore;
        const bool stop = result != Z_OK && result != Z_BUF_ERROR;
        if (buffer == nullptr) {
            // Hand on what the window holds when it is full or the inflating stops.
            const uint32_t held = windowRoom - z.avail_out;
            const bool full = z.avail_out == 0 || z.total_out >= size;
            if (held != 0 && (full || stop || (z.avail_in == 0 && left == 0))) {
                if (!output->Write(window.get(), held)) {
                    failed = true;
                    break;
                }
                handedOn += held;
                z.next_out = window.get();
                const uint64_t rest = size - handedOn;
                windowRoom = static_cast<uint32_t>(rest < windowSize ? rest : windowSize);
                z.avail_out = windowRoom;
            }
        }
        if (stop)
            break; // the end of the stream, or damaged data
        if (z.avail_out == 0 || z.total_out >= size || (z.avail_in == 0 && left == 0))
            break; // the output is full, or the input is used up
        if (!progressed)
            break; // no progress possible
    }
    const uint64_t produced = z.total_out;
    inflateEnd(&z);
    if (failed)
        return kZipFormatError;
    // Output filled to the declared size is success even when the stream goes on; a stream
    // that ends early, or runs out of input, is not.
    const bool usable = result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR;
    return usable && produced == size ? kZipOk : kZipFormatError;
}

bool CZipFile::InflateWhole(uint32_t packedSize, uint32_t size, uint8_t* buffer)
{
    try {
        if (m_packedBuffer->size() < packedSize)
            m_packedBuffer->resize(packedSize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (m_inflater == nullptr)
        m_inflater = libdeflate_alloc_decompressor();
    uint8_t* packed = m_packedBuffer->data();
    if (m_inflater == nullptr || !m_stream->Read(packed, static_cast<int32_t>(packedSize)))
        return false;
    size_t produced = 0;
    return libdeflate_deflate_decompress(m_inflater, packed, packedSize, buffer, size, &produced) ==
               LIBDEFLATE_SUCCESS &&
           produced == size;
}
