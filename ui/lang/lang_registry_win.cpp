/*
 * Gathers the three sources of the starting language (an embedded resource, a per-user registry
 * value and the system's language name), lets ChooseStartLanguage pick one and stores the applied
 * code back in the registry. InitLanguage runs the sequence: the reads come first, and the write
 * follows only when the language could be applied. In download mode the key is opened for reading
 * only and the write is skipped.
 */
#include "ui/lang/lang_registry_win.h"

#include <windows.h>

#include "foundation/utf_text.h"

namespace {

const wchar_t kValueName[] = L"Language";
const DWORD kMaxValueChars = 50;

std::wstring KeyPath(const std::wstring& regPath)
{
    return regPath + L"\\Language";
}

HKEY OpenLanguageKey(const std::wstring& regPath, bool create)
{
    HKEY key = nullptr;
    const std::wstring path = KeyPath(regPath);
    LONG result;
    if (create)
        result = RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0,
                                 KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr);
    else
        result = RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_QUERY_VALUE, &key);
    return result == ERROR_SUCCESS ? key : nullptr;
}

std::string WideToUtf8(const wchar_t* text, size_t length)
{
    return Utf16ToUtf8(std::u16string(reinterpret_cast<const char16_t*>(text), length));
}

} // namespace

std::string ReadLanguageResource()
{
    HRSRC resource = FindResourceW(nullptr, MAKEINTRESOURCEW(135), L"LANGUAGE");
    if (resource == nullptr)
        return std::string();
    const DWORD size = SizeofResource(nullptr, resource);
    HGLOBAL loaded = LoadResource(nullptr, resource);
    const char* data = loaded != nullptr ? static_cast<const char*>(LockResource(loaded)) : nullptr;
    if (data == nullptr)
        return std::string();
    // The marker text and its NUL, then the value field.
    DWORD pos = 0;
    while (pos < size && data[pos] != 0)
        ++pos;
    // Steps over the NUL. When none was found, pos is now size + 1, so the next loop does not run
    // and the value stays empty.
    ++pos;
    std::string value;
    while (pos < size && data[pos] != 0)
        value.push_back(data[pos++]);
    return value;
}

std::string ReadSavedLanguage(const std::wstring& regPath, bool downloadMode)
{
    HKEY key = OpenLanguageKey(regPath, !downloadMode);
    if (key == nullptr)
        return std::string();
    wchar_t buffer[kMaxValueChars + 1] = {};
    DWORD type = 0;
    // One wchar_t is held back, so 100 of the 102 bytes are offered: the registry does not promise
    // a terminator, and one must still fit. A longer value makes the query fail and counts as no
    // saved language.
    DWORD bytes = sizeof(buffer) - sizeof(wchar_t);
    const LONG result =
        RegQueryValueExW(key, kValueName, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return std::string();
    size_t length = bytes / sizeof(wchar_t);
    if (length > kMaxValueChars)
        length = kMaxValueChars;
    buffer[length] = 0;
    // The byte count normally includes the stored NUL: "en" comes back as 6 bytes, so length is 3
    // and is trimmed to 2.
    while (length > 0 && buffer[length - 1] == 0)
        --length;
    return WideToUtf8(buffer, length);
}

void WriteSavedLanguage(const std::wstring& regPath, const std::string& code, bool downloadMode)
{
    if (downloadMode)
        return;
    HKEY key = OpenLanguageKey(regPath, true);
    if (key == nullptr)
        return;
    const std::u16string wide = Utf8ToUtf16(code);
    // The size of REG_SZ data must include the terminator: "en" is written as (2 + 1) * 2 = 6
    // bytes.
    RegSetValueExW(key, kValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
}

std::string SystemLanguageName()
{
    char buffer[16] = {};
    if (GetLocaleInfoA(LOCALE_SYSTEM_DEFAULT, LOCALE_SISO639LANGNAME, buffer, sizeof(buffer)) <= 0)
        return std::string();
    buffer[sizeof(buffer) - 1] = 0;
    return buffer;
}

bool InitLanguage(LanguageList& list, const std::wstring& regPath, bool installMode,
                  bool downloadMode)
{
    StartLanguageInput input;
    input.installMode = installMode;
    input.resource = ReadLanguageResource();
    input.registry = ReadSavedLanguage(regPath, downloadMode);
    input.system = SystemLanguageName();
    const std::string code = ChooseStartLanguage(input, list);
    if (!ApplyStartLanguage(list, code))
        return false;
    // Whichever source the code came from, it is saved, so a system or default choice is found as
    // the saved one at the next start.
    WriteSavedLanguage(regPath, code, downloadMode);
    return true;
}

void SaveLanguage(const LanguageList& list, const std::wstring& regPath, bool downloadMode)
{
    WriteSavedLanguage(regPath, list.currentCode, downloadMode);
}
