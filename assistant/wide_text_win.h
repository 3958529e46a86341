// UTF-16 text of the portable code as Windows wide strings and back (both 16-bit here).
#pragma once

#include <string>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

inline std::wstring Wide(const std::u16string& text)
{
    return std::wstring(reinterpret_cast<const wchar_t*>(text.data()), text.size());
}

inline std::u16string Utf16(const std::wstring& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.data()), text.size());
}

// Folded by the file system's case rule (the table CompareStringOrdinal uses), for path
// comparisons.
std::wstring FoldPathCase(const std::wstring& path);
