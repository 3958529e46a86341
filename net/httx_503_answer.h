#pragma once
// The busy answer: the XML body of a 502/503 answer with a title, a text in the user's language and
// optionally the time at which the service is expected back.
#include <cstdint>
#include <functional>
#include <string>

// Formats a time (milliseconds since 1970 UTC) as local date, blank, local time in UTF-8.
using BusyTimeFormatter = std::function<bool(int64_t utcMilliseconds, std::string& utf8)>;

constexpr size_t kBusyTimeTextMax = 511; // bytes of the formatted time

bool ParseHttx503AnswerWith(const std::string& answer, const std::string& wantedId,
                            std::string& title, std::string& text, bool& timeShown,
                            int64_t nowUtcMilliseconds, const BusyTimeFormatter& formatTime);

#if defined(_WIN32) && defined(NET_HAS_BUSY_LOCAL_TIME)
#include <windows.h>
// The same with the current time and the user's locale formats (GetDateFormatW/GetTimeFormatW pictures).
bool ParseHttx503Answer(const std::string& answer, const std::string& wantedId, std::string& title,
                        std::string& text, bool& timeShown, LCID lcid,
                        const std::wstring& dateFormat, const std::wstring& timeFormat);
#endif

// Milliseconds since 1970 UTC of a calendar time, or -1 when the parts are no valid date and time.
int64_t UtcMillisecondsOf(int year, int month, int day, int hour, int minute);
