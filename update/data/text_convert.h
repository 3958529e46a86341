// UTF-8 / UTF-16 conversion and name normalisation for the update engine's portable code.
#pragma once
#include <string>

// Invalid input bytes become U+FFFD.
std::u16string Utf8ToU16(const std::string& text);
std::string U16ToUtf8(const std::u16string& text);

// Lower-cases the letters A to Z only; every other character is kept.
std::u16string LowerAsciiLetters(std::u16string text);
std::string LowerAsciiLetters(std::string text);
