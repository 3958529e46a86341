#pragma once

#include <string>

// Conversions over the whole string (embedded NULs included); an empty or unconvertible
// input gives an empty result. Invalid UTF-8 bytes become U+FFFD.
std::wstring AnsiToWide(const std::string& text);
std::string WideToAnsi(const std::wstring& text);
std::wstring Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::wstring& text);

const int kChangeCaseUpper = 1;
const int kChangeCaseLower = 2;
// Upper (1) or lower (2) case in the English locale; other modes change nothing.
void ChangeCase(std::wstring& text, int mode);
