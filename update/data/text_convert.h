// Name normalisation for the update engine's portable code.
#pragma once
#include <string>

#include "foundation/utf_text.h"

// Lower-cases the letters A to Z only; every other character is kept.
std::u16string LowerAsciiLetters(std::u16string text);
std::string LowerAsciiLetters(std::string text);
