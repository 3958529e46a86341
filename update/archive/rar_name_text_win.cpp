/*
 * Converts names through the Windows code-page calls, with UTF-16 as the middle step: OEM bytes
 * are widened, then narrowed to ANSI. Each conversion first asks for the length, then fills a
 * buffer of that size, and yields an empty string if the length call reports nothing.
 */
#include "update/archive/rar_name_text.h"

#include <windows.h>

#include <vector>

std::u16string RarOemNameToWide(const std::string& oem)
{
    if (oem.empty())
        return std::u16string();
    const int n =
        MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), nullptr, 0);
    if (n <= 0)
        return std::u16string();
    std::vector<wchar_t> wide(static_cast<size_t>(n));
    MultiByteToWideChar(CP_OEMCP, 0, oem.data(), static_cast<int>(oem.size()), wide.data(), n);
    return std::u16string(wide.begin(), wide.end());
}

std::string RarWideNameToAnsi(const std::u16string& wide)
{
    if (wide.empty())
        return std::string();
    // wchar_t is 16 bits on Windows, so the UTF-16 units can be read in place.
    const wchar_t* text = reinterpret_cast<const wchar_t*>(wide.data());
    const int length = static_cast<int>(wide.size());
    // No best-fit mapping: a look-alike must not turn into "\" or "." in a path.
    const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0,
                                      nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, length, &out[0], n, nullptr, nullptr);
    return out;
}

std::string RarOemNameToAnsi(const std::string& oem)
{
    return RarWideNameToAnsi(RarOemNameToWide(oem));
}
