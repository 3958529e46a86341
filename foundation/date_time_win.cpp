/*
 * Reads the clock as Unix milliseconds, fetches a locale's date or time picture, and formats a
 * Unix time as local text. A picture from GetLocaleDateTimePicture, already narrowed by its mask,
 * can be passed to FormatLocalDateTime. Both build the text first and copy it only if it fits with
 * its terminator, so out is untouched when they return 0.
 */
#include "foundation/date_time_win.h"

#include <cwchar>
#include <string>

#include "foundation/date_picture.h"

namespace {

const int kPictureChars = 256;
const int kDateTimeChars = 128;
// 100-ns intervals between 1601-01-01 and 1970-01-01.
const int64_t kEpochOffset = 116444736000000000LL;

} // namespace

int64_t GetUnixTimeMs()
{
    FILETIME now;
    ::GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER value;
    value.LowPart = now.dwLowDateTime;
    value.HighPart = now.dwHighDateTime;
    // FILETIME counts 100-ns units, so 10000 of them make one millisecond.
    return (static_cast<int64_t>(value.QuadPart) - kEpochOffset) / 10000;
}

int GetLocaleDateTimePicture(wchar_t* out, LCID locale, bool date, bool longPicture, uint32_t mask)
{
    LCTYPE type = date ? (longPicture ? LOCALE_SLONGDATE : LOCALE_SSHORTDATE)
                       : (longPicture ? LOCALE_STIMEFORMAT : LOCALE_SSHORTTIME);
    wchar_t picture[kPictureChars] = {};
    // The returned length includes the terminator, so 1 means an empty picture.
    if (::GetLocaleInfoW(locale, type, picture, kPictureChars) <= 1)
        return 0;
    std::wstring result = FilterDateTimePicture(std::wstring(picture), date, mask);
    // Filtering can lengthen the picture, for instance "M" to "MMMM" under mask 0x80.
    if (result.size() >= static_cast<size_t>(kPictureChars))
        return 0;
    std::wmemcpy(out, result.c_str(), result.size() + 1);
    return static_cast<int>(result.size()) + 1;
}

int FormatLocalDateTime(wchar_t* out, int64_t unixMs, LCID locale, const wchar_t* datePicture,
                        const wchar_t* timePicture)
{
    ULARGE_INTEGER value;
    value.QuadPart = static_cast<ULONGLONG>(unixMs * 10000 + kEpochOffset);
    FILETIME utc = {value.LowPart, value.HighPart};
    FILETIME local;
    SYSTEMTIME time;
    if (!::FileTimeToLocalFileTime(&utc, &local) || !::FileTimeToSystemTime(&local, &time))
        return 0;

    std::wstring text;
    wchar_t part[kDateTimeChars];
    if (datePicture && *datePicture) {
        if (::GetDateFormatW(locale, 0, &time, datePicture, part, kDateTimeChars) == 0)
            return 0;
        text += part;
    }
    // The space is added even when a part is left out, so a date alone ends in one.
    text += L' ';
    if (timePicture && *timePicture) {
        if (::GetTimeFormatW(locale, 0, &time, timePicture, part, kDateTimeChars) == 0)
            return 0;
        text += part;
    }
    if (text.size() >= static_cast<size_t>(kDateTimeChars))
        return 0;
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}
