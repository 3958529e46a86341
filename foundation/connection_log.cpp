/*
 * Writes a log of titled entries, either plain or deflated and then enciphered. In the ciphered
 * log, Write hands the bytes to DeflateAndWrite, which fills m_deflateOut, and EncipherDeflated
 * carries them through m_cipherOut to the file. Titles, numbers and blank lines use the virtual
 * Write and so take whichever path is active, while WriteRaw bypasses both the size limit and the
 * cipher. Each ciphered opening adds a segment to the file, and Close flushes and pads it before
 * the file is closed.
 */
#include "foundation/connection_log.h"

#include <zlib.h>

#include "foundation/blowfish_cbc.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "foundation/clocks.h"

const char kLogBlockTooLarge[] = " ...block is too large...";

namespace {

const uint32_t kBlockTooLargeLength = sizeof(kLogBlockTooLarge) - 1;
const uint8_t kSegmentMagic[4] = {0x5A, 0x43, 0x4C, 0x31}; // "ZCL1"
const uint32_t kSegmentHeaderSize = 8;
const uint32_t kCipherBlock = 8;
// Room for one cipher block plus some payload; smaller buffers are raised to this.
const uint32_t kMinimumBufferSize = 64;
const size_t kMaxTimestampLength = 63;

// Lowest byte first on any machine: 300 is stored as 2C 01 00 00.
void PutLe32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t GetLe32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Zero parts are left out; each part ends in a blank, and the caller strips the last one.
void AppendPart(std::string& out, int64_t value, const char* unit)
{
    if (value == 0)
        return;
    char text[48];
    std::snprintf(text, sizeof text, "%lld %s ", static_cast<long long>(value), unit);
    out += text;
}

std::string FormatLocalTime(int64_t utcMs)
{
    // Division truncates toward zero, so a negative moment with a fraction is stepped down to the
    // second it lies in: -1500 gives -1, then -2.
    int64_t seconds = utcMs / 1000;
    if (utcMs < 0 && utcMs % 1000 != 0)
        --seconds;
    std::time_t t = static_cast<std::time_t>(seconds);
    std::tm parts{};
#ifdef _WIN32
    if (localtime_s(&parts, &t) != 0)
        return "01.01.1970 00:00:00";
#else
    if (!localtime_r(&t, &parts))
        return "01.01.1970 00:00:00";
#endif
    char text[64];
    if (std::strftime(text, sizeof text, "%d.%m.%Y %H:%M:%S", &parts) == 0)
        return std::string();
    return text;
}

} // namespace

int64_t LogClockNowMs()
{
    return WallClockNowMs();
}

// The sign is turned round, as a negative bias means local time is ahead of UTC. 19800 is 5 hours
// and 30 minutes behind, so "GMT-5:30"; a zero minute part is left out.
std::string FormatLogZoneName(int32_t biasSeconds)
{
    if (biasSeconds == 0)
        return std::string();
    int64_t magnitude = biasSeconds < 0 ? -static_cast<int64_t>(biasSeconds) : biasSeconds;
    char text[32];
    std::snprintf(text, sizeof text, "GMT%c%lld", biasSeconds < 0 ? '+' : '-',
                  static_cast<long long>(magnitude / 3600));
    std::string name = text;
    int64_t minutes = magnitude % 3600 / 60;
    if (minutes != 0) {
        std::snprintf(text, sizeof text, ":%lld", static_cast<long long>(minutes));
        name += text;
    }
    return name;
}

// A negative offset is shown with + and a positive one with -, except that less than a second
// either way gives +0. -5400000 ms is 5400 s, so "[+1 h 30 m]L S".
std::string FormatLogOffset(int64_t offsetMs)
{
    if (offsetMs == 0)
        return std::string();
    // Unsigned magnitude: the most negative value has no positive counterpart.
    uint64_t magnitude =
        offsetMs < 0 ? 0 - static_cast<uint64_t>(offsetMs) : static_cast<uint64_t>(offsetMs);
    char sign = (offsetMs < 0 || magnitude < 1000) ? '+' : '-';
    std::string amount;
    if (magnitude < 1000) {
        amount = "0";
    } else {
        int64_t s = static_cast<int64_t>(magnitude / 1000);
        const int64_t minute = 60, hour = 60 * minute, day = 24 * hour;
        // Nominal lengths, so that a year is exactly twelve months: 400 days come out as 1 y 1 m
        // 10 d. The unit m serves for months and for minutes.
        const int64_t month = 30 * day, year = 360 * day;
        AppendPart(amount, s / year, "y");
        s %= year;
        AppendPart(amount, s / month, "m");
        s %= month;
        AppendPart(amount, s / day, "d");
        s %= day;
        AppendPart(amount, s / hour, "h");
        s %= hour;
        AppendPart(amount, s / minute, "m");
        AppendPart(amount, s % minute, "s");
        if (!amount.empty())
            amount.pop_back();
    }
    return std::string("[") + sign + amount + "]L S";
}

std::string FormatLogTimestamp(const LogTimestamp& stamp, int64_t nowUtcMs)
{
    std::string text = FormatLogOffset(stamp.offset);
    text += "[";
    if (!stamp.zoneName.empty())
        text += stamp.zoneName + " ";
    text += FormatLocalTime(nowUtcMs + stamp.offset);
    text += "]";
    return text;
}

void UpdateLogTimestamp(LogTimestamp& stamp, int64_t nowUtcMs)
{
    if (stamp.lastRefresh != 0 && nowUtcMs >= stamp.lastRefresh &&
        nowUtcMs - stamp.lastRefresh < 1000)
        return;
    std::string text = " " + FormatLogTimestamp(stamp, nowUtcMs);
    if (text.size() > kMaxTimestampLength)
        text.resize(kMaxTimestampLength);
    stamp.text = text;
    stamp.lastRefresh = nowUtcMs;
}

// ---------------------------------------------------------------------------------------------

CLog::CLog() : m_padding(" " + std::string(90, '='))
{
}

CLog::~CLog()
{
    m_file.Close();
    delete m_timestamp;
}

bool CLog::OpenA(const char* path)
{
    if (!path || IsOpen())
        return false;
    m_narrowPath = path;
    // Either kind of slash ends the folder part; a bare file name has no folder to create.
    size_t slash = m_narrowPath.find_last_of("\\/");
    if (slash != std::string::npos) {
        m_narrowFolder = m_narrowPath.substr(0, slash + 1);
        LogCreateFolderA(m_narrowFolder);
    }
    return m_file.OpenAppendA(m_narrowPath);
}

bool CLog::OpenW(const char16_t* path)
{
    if (!path || IsOpen())
        return false;
    std::u16string wide = path;
    size_t slash = wide.find_last_of(u"\\/");
    if (slash != std::u16string::npos) {
        m_wideFolder = wide.substr(0, slash + 1);
        LogCreateFolderW(m_wideFolder);
    }
    return m_file.OpenAppendW(wide);
}

bool CLog::Close()
{
    if (!IsOpen())
        return false;
    if (!m_file.Close())
        return false;
    m_wideFolder.clear();
    return true;
}

void CLog::Write(const void* bytes, uint32_t length)
{
    if (!IsOpen() || !bytes)
        return;
    if (m_maxBlock != 0 && m_maxBlock < length) {
        // The limit counts the caller's bytes only; the notice comes on top.
        m_file.Write(bytes, m_maxBlock);
        m_file.Write(kLogBlockTooLarge, kBlockTooLargeLength);
        return;
    }
    m_file.Write(bytes, length);
}

void CLog::WriteRaw(const void* bytes, uint32_t length)
{
    if (IsOpen() && bytes)
        m_file.Write(bytes, length);
}

// Renames the file to the first name from .000 to .099 that is free and opens a new one under the
// old path. An empty file is left in place. When no rename succeeds, the same file is opened
// again.
bool CLog::Rotate()
{
    if (!IsOpen() || m_narrowPath.empty())
        return false;
    uint64_t size = 0;
    if (m_file.GetSize(size) && size == 0)
        return true;
    m_file.Close();
    for (int n = 0; n < 100; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        std::string name = m_narrowPath + suffix;
        if (LogFileExistsA(name))
            continue;
        if (LogRenameFileA(m_narrowPath, name))
            break;
    }
    return m_file.OpenAppendA(m_narrowPath);
}

void CLog::EnsureTimestamp()
{
    if (!m_timestamp)
        m_timestamp = new LogTimestamp();
}

void CLog::SetTimeZone(int64_t offsetMs, int32_t biasSeconds)
{
    EnsureTimestamp();
    m_timestamp->offset = offsetMs;
    // Makes the next title rebuild the cached text with the new zone.
    m_timestamp->lastRefresh = 0;
    m_timestamp->zoneName = FormatLogZoneName(biasSeconds);
}

// Puts the title, a rule of = signs and the stamp on one line of m_lineWidth characters. A title
// of 10 and a stamp of 22 leave 58 for the rule: a blank and 57 signs. The rule keeps at least 3
// characters, even if the line then grows longer.
bool CLog::WriteTitle(const char* title, uint32_t length)
{
    if (!IsOpen())
        return false;
    // A length of 0 with a title means that the text is zero-terminated.
    if (title && length == 0)
        length = static_cast<uint32_t>(std::strlen(title));
    if (!title)
        length = 0;
    EnsureTimestamp();
    UpdateLogTimestamp(*m_timestamp, m_clock());
    const std::string& stamp = m_timestamp->text;

    int64_t pad = static_cast<int64_t>(m_lineWidth) - static_cast<int64_t>(stamp.size()) -
                  static_cast<int64_t>(length);
    if (pad < 3)
        pad = 3;
    // m_padding starts with a blank that sets the rule off from the title; without a title it is
    // skipped.
    size_t first = length > 0 ? 0 : 1;
    size_t count = static_cast<size_t>(pad);
    if (count > m_padding.size() - first)
        count = m_padding.size() - first;

    if (length > 0)
        Write(title, length);
    Write(m_padding.data() + first, static_cast<uint32_t>(count));
    Write(stamp.data(), static_cast<uint32_t>(stamp.size()));
    Write("\r\n", 2);
    return true;
}

bool CLog::WriteInt(int64_t value)
{
    if (!IsOpen())
        return false;
    char text[32];
    int n = std::snprintf(text, sizeof text, "%lld\r\n", static_cast<long long>(value));
    Write(text, static_cast<uint32_t>(n));
    return true;
}

bool CLog::EndEntry()
{
    if (!IsOpen())
        return false;
    for (int i = 0; i < m_blankLines; ++i)
        Write("\r\n", 2);
    // Comes after the blank lines so that the flush covers them too.
    if (m_flush)
        m_file.Flush();
    return true;
}

// 0 stands for a closed file or an unreadable size as well as for an empty file.
uint32_t CLog::GetFileSize() const
{
    uint64_t size = 0;
    if (!IsOpen() || !m_file.GetSize(size))
        return 0;
    return static_cast<uint32_t>(size);
}

// ---------------------------------------------------------------------------------------------

CCypherLog::~CCypherLog()
{
    CCypherLog::Close();
}

// Without a key the log is opened plain. With one, the earlier segments are walked first, since
// the open one is measured by the file size before the new header is added; the header then goes
// out raw, ahead of the cipher's first output.
bool CCypherLog::OpenCiphered(const char* path, const uint8_t* key, uint32_t keyLength,
                              uint32_t bufferSize)
{
    if (!OpenA(path))
        return false;
    if (!key || keyLength == 0)
        return true;
    if (!WalkSegments()) {
        Close();
        return false;
    }
    uint8_t header[kSegmentHeaderSize];
    std::memcpy(header, kSegmentMagic, 4);
    // A length of 0 marks the segment as open; the next ciphered opening fills it in, not Close.
    PutLe32(header + 4, 0);
    m_file.SeekEnd();
    WriteRaw(header, kSegmentHeaderSize);
    if (!StartCipher(key, keyLength, bufferSize)) {
        Close();
        return false;
    }
    return true;
}

// Patches the segment the previous run left open and positions at the end; a file that is
// not a segment chain is rotated away.
bool CCypherLog::WalkSegments()
{
    uint64_t size = 0;
    if (!m_file.GetSize(size))
        return false;
    uint64_t offset = 0;
    for (;;) {
        uint8_t header[kSegmentHeaderSize];
        uint32_t got = 0;
        // A new, empty file ends up here on the first read; Rotate leaves it in place and reports
        // success.
        if (!m_file.Seek(offset) || !m_file.Read(header, kSegmentHeaderSize, got) ||
            got < kSegmentHeaderSize || std::memcmp(header, kSegmentMagic, 4) != 0) {
            return Rotate();
        }
        uint32_t length = GetLe32(header + 4);
        if (length == 0) {
            // The length counts the header too: 8 header bytes with 40 after them are stored as
            // 48, so that offset plus length is where the next header starts.
            uint64_t patched = size - offset;
            if (patched > UINT32_MAX)
                return Rotate();
            uint8_t field[4];
            PutLe32(field, static_cast<uint32_t>(patched));
            if (!m_file.Seek(offset + 4))
                return false;
            WriteRaw(field, 4);
            return m_file.SeekEnd();
        }
        // Not 0 here, so each pass moves forward, until an open segment or a failed header check
        // ends the walk.
        offset += length;
    }
}

// Sets up the cipher, both buffers and the compressor; on failure the cipher and compressor
// pointers are null again, so Write and FinishCipher never meet a half-built chain.
bool CCypherLog::StartCipher(const uint8_t* key, uint32_t keyLength, uint32_t bufferSize)
{
    m_cipher.reset(new CBlowfishCbc());
    if (!m_cipher->Start(key, keyLength)) {
        m_cipher.reset();
        return false;
    }
    if (bufferSize < kMinimumBufferSize)
        bufferSize = kMinimumBufferSize;
    if (m_cipherOut.Reserve(bufferSize) && m_deflateOut.Reserve(bufferSize)) {
        m_deflate = new z_stream();
        // Window bits of -15 select raw deflate, without the zlib header and checksum.
        if (deflateInit2(m_deflate, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) == Z_OK)
            return true;
        delete m_deflate;
        m_deflate = nullptr;
    }
    m_cipher.reset();
    return false;
}

void CCypherLog::Write(const void* bytes, uint32_t length)
{
    if (length == 0 || !bytes)
        return;
    if (!m_cipher || !m_deflate) {
        CLog::Write(bytes, length);
        return;
    }
    bool cut = m_maxBlock != 0 && m_maxBlock < length;
    // The cut is made before compression, so the limit applies to plain bytes.
    DeflateAndWrite(static_cast<const uint8_t*>(bytes), cut ? m_maxBlock : length);
    // A limit below 25, the length of the notice, leaves the notice out.
    if (cut && m_maxBlock >= kBlockTooLargeLength)
        DeflateAndWrite(reinterpret_cast<const uint8_t*>(kLogBlockTooLarge), kBlockTooLargeLength);
}

// Deflates with a sync flush and enciphers what comes out, until zlib holds nothing back:
// every write can be inflated from the file alone.
void CCypherLog::DeflateAndWrite(const uint8_t* bytes, uint32_t length)
{
    m_deflate->next_in = const_cast<Bytef*>(bytes);
    m_deflate->avail_in = length;
    // A full output buffer may mean that zlib has more to give, so the loop ends only once the
    // input is used up with room left, or deflate reports no progress.
    for (;;) {
        m_deflateOut.Reset();
        uint32_t room = m_deflateOut.FreeSpace();
        m_deflate->next_out = m_deflateOut.WriteAddress(room);
        m_deflate->avail_out = room;
        int result = deflate(m_deflate, Z_SYNC_FLUSH);
        m_deflateOut.Commit(room - m_deflate->avail_out);
        EncipherDeflated();
        if (result != Z_OK)
            break; // Z_BUF_ERROR: nothing left to do
        if (m_deflate->avail_in == 0 && m_deflate->avail_out != 0)
            break;
    }
    m_deflate->next_in = nullptr;
    m_deflate->avail_in = 0;
}

void CCypherLog::EncipherDeflated()
{
    const uint8_t* p = m_deflateOut.Data();
    uint32_t left = m_deflateOut.Size();
    while (left > 0) {
        m_cipherOut.Reset();
        // Update may write more than it is given, because of bytes kept earlier: 7 kept and 9
        // given make 16. One block of room is held back for that, so with a 64-byte buffer 100
        // bytes go as 56 and 44.
        uint32_t piece = m_cipherOut.FreeSpace() - kCipherBlock;
        if (piece > left)
            piece = left;
        uint8_t* out = m_cipherOut.WriteAddress(piece + kCipherBlock);
        if (!out)
            return;
        m_cipherOut.Commit(m_cipher->Update(p, piece, out));
        m_file.Write(m_cipherOut.Data(), m_cipherOut.Size());
        p += piece;
        left -= piece;
    }
    m_cipherOut.Reset();
}

// The compressor is finished first, as its last output still has to pass through the cipher; only
// then is the padded block written. Both pointers end up null, so a second Close writes nothing
// more.
void CCypherLog::FinishCipher()
{
    if (m_deflate) {
        if (m_cipher)
            DeflateAndWrite(nullptr, 0);
        deflateEnd(m_deflate);
        delete m_deflate;
        m_deflate = nullptr;
    }
    if (m_cipher) {
        m_cipherOut.Reset();
        uint8_t* out = m_cipherOut.WriteAddress(kCipherBlock);
        if (out) {
            m_cipherOut.Commit(m_cipher->Finish(out));
            m_file.Write(m_cipherOut.Data(), m_cipherOut.Size());
        }
        m_cipherOut.Reset();
        m_cipher.reset();
    }
}

bool CCypherLog::Close()
{
    FinishCipher();
    return CLog::Close();
}
