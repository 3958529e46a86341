#pragma once

#include <cstdint>
#include <string>

#include "foundation/log_file.h"

// Local date and time of a moment, as the log time stamps print it.
struct LogLocalTime {
    int year = 0;
    int month = 0; // 1-12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// Local time now (the system's time-zone rules).
LogLocalTime LogLocalTimeNow();

// One frame line: "=" with the text centred between two blanks (80 characters when the text
// has at most 75 units), or "=== text ===" for longer texts.
std::u16string FormatLogBanner(const std::u16string& text);
// "%d/%d/%d -- %02d:%02d:%02d" (day/month/year).
std::u16string FormatLogTime(const LogLocalTime& time);

// Line-oriented text log of both programs: UTF-16 text written as UTF-16 or as UTF-8,
// CR LF line ends, frame lines of 80 "=" and local time stamps. One thread uses one object.
class CLogImplW {
public:
    CLogImplW() = default;
    virtual ~CLogImplW();
    CLogImplW(const CLogImplW&) = delete;
    CLogImplW& operator=(const CLogImplW&) = delete;

    virtual bool Open(const char16_t* path);
    virtual bool Close();
    virtual bool IsOpen() const;
    virtual bool Clear();
    virtual bool WriteBanner(const char16_t* text, bool newline);
    virtual bool WriteSeparator();
    virtual bool Write(const char16_t* text, bool newline);
    virtual bool WriteTimestamp();
    virtual bool WriteTimestampBanner();
    virtual bool WriteNewLines(int count);
    virtual bool SetMuted(bool muted);
    virtual bool IsMuted() const;
    virtual void SetAutoFlush(bool autoFlush);
    virtual void SetUtf8(bool utf8);
    virtual bool WriteRaw(uint32_t byteCount, const char16_t* text);

#ifdef _WIN32
    bool Open(const wchar_t* path)
    {
        return Open(reinterpret_cast<const char16_t*>(path));
    }
    bool WriteBanner(const wchar_t* text, bool newline)
    {
        return WriteBanner(reinterpret_cast<const char16_t*>(text), newline);
    }
    bool Write(const wchar_t* text, bool newline)
    {
        return Write(reinterpret_cast<const char16_t*>(text), newline);
    }
#endif

    // Clock seam for tests: the local time used by the time stamps (default LogLocalTimeNow).
    void SetClock(LogLocalTime (*clock)())
    {
        m_clock = clock ? clock : LogLocalTimeNow;
    }

private:
    bool WriteText(const std::u16string& text, bool newline);
    bool WriteLineEnd();

    CLogFile m_file;
    bool m_muted = false;
    bool m_autoFlush = true;
    bool m_utf8 = false;
    LogLocalTime (*m_clock)() = LogLocalTimeNow;
};
