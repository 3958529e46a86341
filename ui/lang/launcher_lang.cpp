/*
 * Reads one language's string table from a borrowed stream into a vector and serves the strings by
 * number. LoadStrings measures what the stream still holds and takes every read out of that
 * budget. It closes and drops the stream on success and on failure alike, so it works once and a
 * second call returns false. The stream has to stay alive until then, but not longer.
 */
#include "ui/lang/launcher_lang.h"

#include "update/archive/simple_read_stream.h"

namespace {

// String returns a reference, so an out-of-range number needs an object that outlives the call.
const std::string kEmpty;

// Putting the value together byte by byte works for any host byte order and alignment: 2C 01 00 00
// gives 0x12C, which is 300.
uint32_t ReadLe32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

// What is left of the stream from its current position; -1 when the stream cannot tell.
int64_t Remaining(ISimpleReadStream& stream)
{
    // The size is found by seeking to the end and back, so on success the stream stands where it
    // stood before.
    const int32_t position = stream.Tell();
    if (position < 0 || !stream.Seek(0, ISimpleReadStream::kSeekFromEnd))
        return -1;
    const int32_t end = stream.Tell();
    if (!stream.Seek(position, ISimpleReadStream::kSeekFromStart) || end < position)
        return -1;
    return static_cast<int64_t>(end) - position;
}

// Reads exactly length bytes. The stream's own read accepts a short tail, so the remaining
// size is what decides.
bool ReadExact(ISimpleReadStream& stream, void* buffer, uint32_t length, int64_t& remaining)
{
    if (length == 0)
        return true;
    // The second test keeps the cast to int32_t below from giving a negative length.
    if (static_cast<int64_t>(length) > remaining || length > 0x7FFFFFFFu)
        return false;
    if (!stream.Read(buffer, static_cast<int32_t>(length)))
        return false;
    remaining -= length;
    return true;
}

} // namespace

CLauncherLang::CLauncherLang(ISimpleReadStream* stream, const std::string& displayName,
                             const std::string& code, const std::string& localeName, int32_t id)
    : m_stream(stream), m_displayName(displayName), m_code(code), m_localeName(localeName),
      m_locale(localeName), m_id(id)
{
}

CLauncherLang::~CLauncherLang()
{
    FreeStrings();
}

void CLauncherLang::FreeStrings()
{
    m_strings.clear();
    // clear() alone keeps the vector's capacity; this asks for the memory to be given back.
    m_strings.shrink_to_fit();
}

bool CLauncherLang::LoadStrings()
{
    if (m_stream == nullptr)
        return false;
    ISimpleReadStream& stream = *m_stream;
    FreeStrings();
    int64_t remaining = Remaining(stream);
    uint8_t header[8];
    if (remaining < 0 || !ReadExact(stream, header, sizeof(header), remaining)) {
        stream.Close();
        m_stream = nullptr;
        return false;
    }
    const uint32_t count = ReadLe32(header);
    const uint32_t reserved = ReadLe32(header + 4);
    // Each entry needs at least its 4-byte length: a count the file cannot hold is refused
    // before the vector is sized.
    if (reserved != 0 || count == 0 || static_cast<int64_t>(count) > remaining / 4) {
        stream.Close();
        m_stream = nullptr;
        return false;
    }
    m_strings.resize(count);
    bool ok = true;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t lengthBytes[4];
        if (!ReadExact(stream, lengthBytes, 4, remaining)) {
            ok = false;
            break;
        }
        const uint32_t length = ReadLe32(lengthBytes);
        if (static_cast<int64_t>(length) > remaining) {
            ok = false;
            break;
        }
        std::string& text = m_strings[i];
        text.resize(length);
        if (length > 0 && !ReadExact(stream, &text[0], length, remaining)) {
            ok = false;
            break;
        }
    }
    // After a failure in the loop the vector keeps its full count, with the entries not reached
    // left empty. StringCount therefore does not show that a table is incomplete; only the return
    // value does.
    stream.Close();
    m_stream = nullptr;
    return ok;
}

const std::string& CLauncherLang::String(int32_t number) const
{
    if (number < 0 || static_cast<size_t>(number) >= m_strings.size())
        return kEmpty;
    return m_strings[static_cast<size_t>(number)];
}

void CLauncherLang::ReplaceString(int32_t number, const std::string& text)
{
    if (number >= 0 && static_cast<size_t>(number) < m_strings.size())
        m_strings[static_cast<size_t>(number)] = text;
}
