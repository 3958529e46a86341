/*
 * Builds and releases the Windows side of a language's locale. The constructor makes a C-runtime
 * locale object and a Windows locale id from one name, and the runtime object is freed with its
 * owner. The time locale of the whole process is set apart from these, by ApplyTimeLocale.
 */
#include "ui/lang/lang_locale.h"

#include <windows.h>

#include <clocale>
#include <locale.h>
#include <string>

namespace {

std::wstring AnsiToWideText(const std::string& text)
{
    if (text.empty())
        return std::wstring();
    const int length =
        MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0)
        return std::wstring();
    // The length came from a call with an explicit source size, so it counts no terminator and the
    // string holds just the text.
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], length);
    return wide;
}

// LocaleNameToLCID exists from Vista on; looked up so that older systems still start.
uint32_t LcidFromName(const std::wstring& name)
{
    typedef LCID(WINAPI * LocaleNameToLcidFn)(LPCWSTR, DWORD);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return 0;
    LocaleNameToLcidFn fn = reinterpret_cast<LocaleNameToLcidFn>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "LocaleNameToLCID")));
    if (fn == nullptr)
        return 0;
    return fn(name.c_str(), 0);
}

} // namespace

LangLocale::LangLocale(const std::string& localeName)
{
    if (localeName.empty())
        return;
    // A name the runtime does not know gives null here, which the destructor has to test for.
    m_runtimeLocale = _create_locale(LC_ALL, localeName.c_str());
    m_lcid = LcidFromName(AnsiToWideText(localeName));
}

LangLocale::~LangLocale()
{
    if (m_runtimeLocale != nullptr)
        _free_locale(static_cast<_locale_t>(m_runtimeLocale));
}

void ApplyTimeLocale(const std::string& localeName)
{
    if (!localeName.empty())
        setlocale(LC_TIME, localeName.c_str());
}
