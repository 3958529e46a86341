/*
 * Joins the reader's streams and outputs to the UnRAR decompressor. Init must succeed before
 * Unpack; it wires the library once to a source and a sink that live as long as the decoder.
 * Unpack then points both at one entry: the library pulls packed bytes through StreamSource and
 * pushes unpacked ones through the callback into OutputSink. The decoder is kept between entries,
 * because a solid entry refers back to earlier output. Exceptions from decoding end here as false
 * or an empty name.
 */
#include "update/archive/rar_library.h"

#include <cstring>
#include <new>
#include <vector>

#include <unrar/rar.hpp>

namespace {

// The library reads packed data through a File; this one reads from our stream instead.
// It derives from Archive because the library's data path treats its source as one.
class StreamSource : public Archive {
public:
    StreamSource() : Archive(nullptr) {}

    void Attach(ISimpleReadStream* stream, int64_t end)
    {
        m_stream = stream;
        m_end = end;
    }

    bool IsOpened() override { return m_stream != nullptr; }

    int Read(void* data, size_t size) override
    {
        if (m_stream == nullptr)
            return -1;
        // Stops at the entry's end, not the stream's: with the end at 1000 and the position at
        // 900, a request for 4096 gets 100 bytes and the next one 0.
        const int64_t left = m_end - m_stream->Tell();
        if (left <= 0 || size == 0)
            return 0;
        int64_t count = static_cast<int64_t>(size) < left ? static_cast<int64_t>(size) : left;
        if (count > 0x7FFFFFFF)
            count = 0x7FFFFFFF;
        return m_stream->Read(data, static_cast<int32_t>(count)) ? static_cast<int>(count) : -1;
    }

    void Seek(int64 offset, int method) override
    {
        if (m_stream == nullptr)
            return;
        if (method == SEEK_SET)
            m_stream->Seek(offset, ISimpleReadStream::kSeekFromStart);
        else if (method == SEEK_END)
            m_stream->Seek(offset, ISimpleReadStream::kSeekFromEnd);
        else
            m_stream->Seek(offset, ISimpleReadStream::kSeekFromCurrent);
    }

    int64 Tell() override { return m_stream ? m_stream->Tell() : 0; }

private:
    ISimpleReadStream* m_stream = nullptr;
    int64_t m_end = 0;
};

// Where unpacked bytes go: handed to the caller's output, never beyond the stated size.
struct OutputSink {
    IEntryOutput* output = nullptr;
    uint64_t limit = 0;
    uint64_t produced = 0;
    bool failed = false;

    bool Take(const uint8_t* data, size_t count)
    {
        // produced never exceeds limit, so this cannot wrap. Surplus is dropped without an error:
        // with 90 of 100 bytes out, a block of 64 passes on 10.
        const uint64_t room = limit - produced;
        if (count > room)
            count = static_cast<size_t>(room);
        if (count == 0)
            return true;
        produced += count;
        return output->Write(data, static_cast<uint32_t>(count));
    }
};

int CALLBACK OnLibraryMessage(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    if (message != UCM_PROCESSDATA)
        return -1; // no volume change, and never a password
    OutputSink* sink = reinterpret_cast<OutputSink*>(userData);
    if (!sink->Take(reinterpret_cast<const uint8_t*>(p1), static_cast<size_t>(p2))) {
        // Kept besides the -1, so that Unpack fails however the library winds up.
        sink->failed = true;
        return -1;
    }
    return 1;
}

} // namespace

std::u16string DecodeRarUnicodeName(const uint8_t* field, size_t length)
{
    const void* zero = std::memchr(field, 0, length);
    if (zero == nullptr)
        return std::u16string();
    const size_t narrowLength = static_cast<const uint8_t*>(zero) - field;
    if (narrowLength + 1 >= length)
        return std::u16string();
    try {
        // The decoder takes writable buffers and reads the narrow part as a template.
        std::vector<char> narrow(field, field + narrowLength + 1);
        std::vector<byte> encoded(field + narrowLength + 1, field + length);
        // The spare zeroed element ends the text even if the decoder fills all NM.
        std::vector<wchar> wide(NM + 1, 0);
        EncodeFileName decoder;
        decoder.Decode(narrow.data(), narrowLength, encoded.data(), encoded.size(), wide.data(),
                       NM);
        std::u16string out;
        for (size_t i = 0; i < NM && wide[i] != 0; ++i)
            out.push_back(static_cast<char16_t>(wide[i] & 0xFFFF));
        return out;
    } catch (...) {
        return std::u16string();
    }
}

// The constructor hands dataIO to unpack, so dataIO must be declared first. The library is also
// given the addresses of source and sink, so an Impl must stay in one place once Init has wired
// it.
struct RarUnpackEngine::Impl {
    StreamSource source;
    ComprDataIO dataIO;
    ::Unpack unpack;
    OutputSink sink;

    Impl() : unpack(&dataIO) {}
};

RarUnpackEngine::RarUnpackEngine() = default;
RarUnpackEngine::~RarUnpackEngine() = default;

bool RarUnpackEngine::Init(size_t windowSize, bool solid)
{
    if (windowSize > kMaxWindowSize)
        windowSize = kMaxWindowSize;
    if (m_impl) {
        try {
            m_impl->unpack.Init(windowSize, solid);
            return true;
        } catch (...) {
            return false;
        }
    }
    try {
        m_impl.reset(new Impl);
        // A new decoder has no earlier output to carry over, whatever solid says.
        m_impl->unpack.Init(windowSize, false);
        CommandData* command = m_impl->source.GetCommandData();
        command->DllOpMode = RAR_TEST;
        command->Callback = OnLibraryMessage;
        command->UserData = reinterpret_cast<LPARAM>(&m_impl->sink);
        m_impl->dataIO.SetFiles(&m_impl->source, nullptr);
        // There is no destination file; in test mode the library does not try to write one, and
        // the callback receives the bytes.
        m_impl->dataIO.SetTestMode(true);
        m_impl->dataIO.SetSkipUnpCRC(true);
        m_impl->dataIO.SetNoFileHeader(true);
        m_impl->dataIO.EnableShowProgress(false);
        return true;
    } catch (...) {
        m_impl.reset();
        return false;
    }
}

bool RarUnpackEngine::IsSupportedVersion(uint8_t unpackVersion)
{
    return (unpackVersion >= 13 && unpackVersion <= 15) || unpackVersion == 20 ||
           unpackVersion == 26 || unpackVersion == 29;
}

bool RarUnpackEngine::Unpack(ISimpleReadStream& stream, uint64_t packedSize, uint64_t unpackedSize,
                             uint8_t unpackVersion, bool solid, IEntryOutput& out)
{
    if (!m_impl || !IsSupportedVersion(unpackVersion))
        return false;
    // The stream must already stand at the first packed byte, since the end is counted from here.
    m_impl->source.Attach(&stream, stream.Tell() + static_cast<int64_t>(packedSize));
    m_impl->sink.output = &out;
    m_impl->sink.limit = unpackedSize;
    m_impl->sink.produced = 0;
    m_impl->sink.failed = false;
    m_impl->dataIO.SetPackedSizeToRead(static_cast<int64>(packedSize));
    bool finished = false;
    try {
        m_impl->unpack.SetDestSize(static_cast<int64>(unpackedSize));
        // The library has one decoder for the early versions and knows it as 15, so 13 is passed
        // as 15.
        m_impl->unpack.DoUnpack(unpackVersion <= 15 ? 15 : unpackVersion, solid);
        finished = true;
    } catch (...) {
        finished = false;
    }
    m_impl->source.Attach(nullptr, 0);
    m_impl->sink.output = nullptr;
    // Finishing without an exception is not enough: a damaged entry can end early, which the count
    // shows.
    return finished && !m_impl->sink.failed && m_impl->sink.produced == unpackedSize;
}
