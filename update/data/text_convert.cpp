/*
 * Adds 32 to the letters A to Z in UTF-16 or byte text; the bytes of multi-byte UTF-8 characters
 * pass unchanged.
 */
#include "update/data/text_convert.h"

std::u16string LowerAsciiLetters(std::u16string text)
{
    for (char16_t& c : text) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return text;
}

std::string LowerAsciiLetters(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}
