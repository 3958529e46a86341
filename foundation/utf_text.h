#pragma once

// UTF-8 <-> UTF-16 without the Windows API, for portable code. Invalid sequences and lone
// surrogates become U+FFFD.
#include <string>

std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
