// UTF-16 text of the portable code as Windows wide strings and back: both are 16-bit units on
// Windows, so each conversion is a plain copy.
#pragma once

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring Wide(const std::u16string& text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::u16string Utf16(const std::wstring& text)
{
    return std::u16string(text.begin(), text.end());
}
