#pragma once

#include <windows.h>

#include <cstdint>

// Current UTC time in milliseconds since 1970-01-01.
int64_t GetUnixTimeMs();

// The locale's date picture (long or short) or time picture (long or short) narrowed to
// `mask` (0x7FF keeps it whole), written to `out` (256 characters). Returns the length + 1,
// or 0 when the locale has no such picture.
int GetLocaleDateTimePicture(wchar_t* out, LCID locale, bool date, bool longPicture, uint32_t mask);

// Local date and time of `unixMs` as "<date> <time>" with the given pictures (an empty
// picture leaves its part out) in `out` (128 characters). Returns the text length, or 0
// when formatting fails or the text does not fit.
int FormatLocalDateTime(wchar_t* out, int64_t unixMs, LCID locale, const wchar_t* datePicture,
                        const wchar_t* timePicture);
