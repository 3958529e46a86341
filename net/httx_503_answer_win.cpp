/*
 * Supplies the Windows side of the busy answer parser: the current time and a formatter that
 * writes the end time in the given locale and pictures as UTF-8.
 */
#include <windows.h>

#include "foundation/date_time_win.h"
#include "net/httx_503_answer.h"

namespace {

std::string Utf8Of(const wchar_t* text, int length)
{
    // The first call only measures. With an explicit length, no terminator is added to the count.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (bytes <= 0)
        return std::string();
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, &out[0], bytes, nullptr, nullptr);
    return out;
}

} // namespace

bool ParseHttx503Answer(const std::string& answer, const std::string& wantedId, std::string& title,
                        std::string& text, bool& timeShown, LCID lcid,
                        const std::wstring& dateFormat, const std::wstring& timeFormat)
{
    auto format = [&](int64_t utcMs, std::string& utf8) {
        wchar_t local[128];
        const int length =
            FormatLocalDateTime(local, utcMs, lcid, dateFormat.c_str(), timeFormat.c_str());
        // Returning false here makes the whole parse fail, not just the time.
        if (length <= 0)
            return false;
        utf8 = Utf8Of(local, length);
        return !utf8.empty();
    };
    return ParseHttx503AnswerWith(answer, wantedId, title, text, timeShown, GetUnixTimeMs(),
                                  format);
}
