/*
 * Passes narrow names through untouched and widens them bytewise; unsigned char keeps 0xE9 as
 * U+00E9, not U+FFE9.
 */
#include "update/archive/rar_name_text.h"

#include "foundation/utf_text.h"

std::u16string RarOemNameToWide(const std::string& oem)
{
    std::u16string out;
    for (unsigned char c : oem)
        out.push_back(c);
    return out;
}

std::string RarWideNameToAnsi(const std::u16string& wide)
{
    return Utf16ToUtf8(wide);
}

std::string RarOemNameToAnsi(const std::string& oem)
{
    return oem;
}
