#include "foundation/log_writer.h"

#include <cstdio>
#include <ctime>

#include "foundation/utf_text.h"

namespace {

const size_t kLineWidth = 80;
const size_t kLongBannerText = 76;

std::u16string Ascii(const char* text)
{
    std::u16string out;
    for (; *text; ++text)
        out += static_cast<char16_t>(static_cast<unsigned char>(*text));
    return out;
}

size_t Utf16Length(const char16_t* text)
{
    size_t n = 0;
    while (text[n])
        ++n;
    return n;
}

} // namespace

LogLocalTime LogLocalTimeNow()
{
    std::time_t now = std::time(nullptr);
    std::tm parts{};
#ifdef _WIN32
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    LogLocalTime t;
    t.year = parts.tm_year + 1900;
    t.month = parts.tm_mon + 1;
    t.day = parts.tm_mday;
    t.hour = parts.tm_hour;
    t.minute = parts.tm_min;
    t.second = parts.tm_sec;
    return t;
}

std::u16string FormatLogBanner(const std::u16string& text)
{
    if (text.size() >= kLongBannerText)
        return u"=== " + text + u" ===";
    std::u16string line(kLineWidth, u'=');
    size_t blank = (kLineWidth - 2 - text.size()) / 2;
    line[blank] = u' ';
    line.replace(blank + 1, text.size(), text);
    line[blank + 1 + text.size()] = u' ';
    return line;
}

std::u16string FormatLogTime(const LogLocalTime& time)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d/%d/%d -- %02d:%02d:%02d", time.day, time.month, time.year,
                  time.hour, time.minute, time.second);
    return Ascii(text);
}

CLogImplW::~CLogImplW()
{
    m_file.Close();
}

bool CLogImplW::Open(const char16_t* path)
{
    if (!path || IsOpen())
        return false;
    if (!m_file.OpenReadWrite(path))
        return false;
    Clear();
    return true;
}

bool CLogImplW::Close()
{
    if (!IsOpen())
        return false;
    m_file.Close();
    return true;
}

bool CLogImplW::IsOpen() const
{
    return m_file.IsOpen();
}

bool CLogImplW::Clear()
{
    if (!IsOpen())
        return false;
    return m_file.Seek(0) && m_file.Truncate();
}

bool CLogImplW::WriteRaw(uint32_t byteCount, const char16_t* text)
{
    if (!IsOpen() || !text)
        return false;
    if (m_utf8) {
        std::string bytes = Utf16ToUtf8(std::u16string(text));
        return m_file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
    return m_file.Write(text, byteCount);
}

bool CLogImplW::WriteLineEnd()
{
    static const char16_t kCrLf[] = u"\r\n";
    return WriteRaw(4, kCrLf);
}

// Common rule of the line writers: the text first; only when it went out, the line end and
// the flush. The result is that of the text.
bool CLogImplW::WriteText(const std::u16string& text, bool newline)
{
    if (!IsOpen())
        return false;
    if (m_muted)
        return true;
    if (!WriteRaw(static_cast<uint32_t>(text.size() * sizeof(char16_t)), text.c_str()))
        return false;
    if (newline)
        WriteLineEnd();
    if (m_autoFlush)
        m_file.Flush();
    return true;
}

bool CLogImplW::WriteBanner(const char16_t* text, bool newline)
{
    if (!IsOpen() || !text)
        return false;
    return WriteText(FormatLogBanner(std::u16string(text, Utf16Length(text))), newline);
}

bool CLogImplW::WriteSeparator()
{
    return WriteText(std::u16string(kLineWidth, u'='), true);
}

bool CLogImplW::Write(const char16_t* text, bool newline)
{
    if (!IsOpen() || !text)
        return false;
    return WriteText(std::u16string(text, Utf16Length(text)), newline);
}

bool CLogImplW::WriteTimestamp()
{
    return WriteText(FormatLogTime(m_clock()) + u"  :", false);
}

bool CLogImplW::WriteTimestampBanner()
{
    if (!IsOpen())
        return false;
    return WriteText(FormatLogBanner(FormatLogTime(m_clock())), true);
}

bool CLogImplW::WriteNewLines(int count)
{
    if (!IsOpen() || count < 1 || count > 10)
        return false;
    if (m_muted)
        return true;
    std::u16string lines;
    for (int i = 0; i < count; ++i)
        lines += u"\r\n";
    if (!WriteRaw(static_cast<uint32_t>(lines.size() * sizeof(char16_t)), lines.c_str()))
        return false;
    if (m_autoFlush)
        m_file.Flush();
    return true;
}

bool CLogImplW::SetMuted(bool muted)
{
    bool changed = muted != m_muted;
    m_muted = muted;
    return changed;
}

bool CLogImplW::IsMuted() const
{
    return m_muted;
}

void CLogImplW::SetAutoFlush(bool autoFlush)
{
    m_autoFlush = autoFlush;
}

void CLogImplW::SetUtf8(bool utf8)
{
    m_utf8 = utf8;
}
