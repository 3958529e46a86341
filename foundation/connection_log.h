#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/blowfish_cbc.h"
#include "foundation/buffer.h"
#include "foundation/log_file.h"

typedef struct z_stream_s z_stream;

// Cached time stamp text of the connection log.
struct LogTimestamp {
    std::string text; // leading blank, at most 63 characters
    std::string zoneName; // empty or "GMT+3", "GMT-5:30"
    int64_t lastRefresh = 0; // ms since 1970-01-01 UTC, 0 = never
    int64_t offset = 0; // ms added to the clock
};

// Zone name from a bias in seconds (UTC = local + bias): -10800 -> "GMT+3", 0 -> "".
std::string FormatLogZoneName(int32_t biasSeconds);
// The "[...]L S" offset part ("" for 0 ms).
std::string FormatLogOffset(int64_t offsetMs);
// The whole text without the leading blank, for a moment nowUtcMs (ms since 1970 UTC).
std::string FormatLogTimestamp(const LogTimestamp& stamp, int64_t nowUtcMs);
// Refreshes the cached text when at least 1000 ms have passed (or the clock went back).
void UpdateLogTimestamp(LogTimestamp& stamp, int64_t nowUtcMs);
// Milliseconds since 1970-01-01 UTC: the wall clock (clocks.h), for dating log lines only.
int64_t LogClockNowMs();

extern const char kLogBlockTooLarge[]; // " ...block is too large..." (25 bytes)

// Append-only byte log with title lines, numbered rotation and a size limit per write.
class CLog {
public:
    CLog();
    virtual ~CLog();
    CLog(const CLog&) = delete;
    CLog& operator=(const CLog&) = delete;

    virtual void Write(const void* bytes, uint32_t length);
    virtual bool Rotate();
    virtual bool OpenA(const char* path);
    virtual bool OpenW(const char16_t* path);
    virtual bool Close();

#ifdef _WIN32
    bool OpenW(const wchar_t* path)
    {
        return OpenW(reinterpret_cast<const char16_t*>(path));
    }
#endif

    bool WriteTitle(const char* title, uint32_t length);
    bool WriteInt(int64_t value);
    bool EndEntry();
    void SetTimeZone(int64_t offsetMs, int32_t biasSeconds);
    uint32_t GetFileSize() const;
    void WriteRaw(const void* bytes, uint32_t length);
    void EnsureTimestamp();

    bool IsOpen() const
    {
        return m_file.IsOpen();
    }
    void SetMaxBlock(uint32_t maxBlock)
    {
        m_maxBlock = maxBlock;
    }
    uint32_t MaxBlock() const
    {
        return m_maxBlock;
    }
    void SetFlush(bool flush)
    {
        m_flush = flush;
    }
    const std::string& NarrowPath() const
    {
        return m_narrowPath;
    }
    // Clock seam for tests (ms since 1970 UTC); default LogClockNowMs.
    void SetClock(int64_t (*clock)())
    {
        m_clock = clock ? clock : LogClockNowMs;
    }

protected:
    CLogFile m_file;
    std::u16string m_wideFolder;
    std::string m_narrowFolder;
    std::string m_narrowPath;
    bool m_flush = true;
    std::string m_padding;
    int m_lineWidth = 90;
    int m_blankLines = 1;
    uint32_t m_maxBlock = 0;
    LogTimestamp* m_timestamp = nullptr;
    int64_t (*m_clock)() = LogClockNowMs;
};

// CLog that can write its text raw-deflated and Blowfish-CBC enciphered as "ZCL1" segments.
class CCypherLog : public CLog {
public:
    CCypherLog() = default;
    ~CCypherLog() override;

    void Write(const void* bytes, uint32_t length) override;
    bool Close() override;
    virtual bool OpenCiphered(const char* path, const uint8_t* key, uint32_t keyLength,
                              uint32_t bufferSize);

    bool IsCiphered() const { return m_cipher != nullptr; }

private:
    bool WalkSegments();
    bool StartCipher(const uint8_t* key, uint32_t keyLength, uint32_t bufferSize);
    void DeflateAndWrite(const uint8_t* bytes, uint32_t length);
    void EncipherDeflated();
    void FinishCipher();

    std::unique_ptr<CBlowfishCbc> m_cipher;
    CBuffer m_cipherOut;
    z_stream* m_deflate = nullptr;
    CBuffer m_deflateOut;
};
