/*
 * Converts whole strings between UTF-16 and the ANSI or UTF-8 code page, and changes case, through
 * Win32 calls. The public conversions only choose the code page; ToWide and FromWide call the
 * system twice, first to measure and then to fill a string of exactly that size. Lengths are
 * passed explicitly, so no terminator is counted.
 */
#include "foundation/text_convert_win.h"

#include <windows.h>

#include <climits>

namespace {

std::wstring ToWide(UINT codePage, const std::string& text)
{
    // Win32 takes the length as an int, hence the limit, and its conversion calls fail on a length
    // of 0.
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::wstring();
    int length = static_cast<int>(text.size());
    // The UTF-8 bytes C3 A9, length 2, need 1 wide character.
    int needed = ::MultiByteToWideChar(codePage, 0, text.data(), length, nullptr, 0);
    if (needed <= 0)
        return std::wstring();
    std::wstring result(static_cast<size_t>(needed), L'\0');
    if (::MultiByteToWideChar(codePage, 0, text.data(), length, &result[0], needed) != needed)
        return std::wstring();
    return result;
}

std::string FromWide(UINT codePage, const std::wstring& text)
{
    if (text.empty() || text.size() > static_cast<size_t>(INT_MAX))
        return std::string();
    int length = static_cast<int>(text.size());
    int needed =
        ::WideCharToMultiByte(codePage, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
    if (needed <= 0)
        return std::string();
    std::string result(static_cast<size_t>(needed), '\0');
    if (::WideCharToMultiByte(codePage, 0, text.data(), length, &result[0], needed, nullptr,
                              nullptr) != needed)
        return std::string();
    return result;
}

} // namespace

std::wstring AnsiToWide(const std::string& text)
{
    return ToWide(CP_ACP, text);
}
std::string WideToAnsi(const std::wstring& text)
{
    return FromWide(CP_ACP, text);
}
std::wstring Utf8ToWide(const std::string& text)
{
    return ToWide(CP_UTF8, text);
}
std::string WideToUtf8(const std::wstring& text)
{
    return FromWide(CP_UTF8, text);
}

void ChangeCase(std::wstring& text, int mode)
{
    if (text.empty() || (mode != kChangeCaseUpper && mode != kChangeCaseLower))
        return;
    if (text.size() > static_cast<size_t>(INT_MAX))
        return;
    const LCID english = MAKELCID(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), SORT_DEFAULT);
    DWORD flags = mode == kChangeCaseUpper ? LCMAP_UPPERCASE : LCMAP_LOWERCASE;
    int length = static_cast<int>(text.size());
    std::wstring result(text.size(), L'\0');
    // This mapping keeps the length, so a result of the source's size is enough; on any other
    // count the text stays as it was.
    if (::LCMapStringW(english, flags, text.data(), length, &result[0], length) == length)
        text.swap(result);
}
