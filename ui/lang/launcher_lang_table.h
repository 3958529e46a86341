#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/lang/launcher_lang.h"

class CLogImplW;

// The loaded languages in load order and the current one. One instance, reached through
// g_pLangTable; UI thread only.
class CLauncherLangTable {
public:
    // True at once when index is already current; false for an index out of range.
    bool Select(int32_t index);
    int32_t CurrentIndex() const { return m_current; }
    const CLauncherLang* Current() const;
    int32_t Count() const { return static_cast<int32_t>(m_languages.size()); }
    const CLauncherLang* At(int32_t index) const;
    void Append(std::unique_ptr<CLauncherLang> language);

private:
    std::vector<std::unique_ptr<CLauncherLang>> m_languages;
    int32_t m_current = -1;
};

extern CLauncherLangTable* g_pLangTable;
// The current language code and "_": language-specific images are looked up with it first.
extern std::string g_langImagePrefix;

// Deletes the table with every language and sets g_pLangTable to null.
void FreeLanguageTable();

// String number id of the current language as UTF-16; empty when no language is current or
// the number is out of range.
std::u16string GetLangStringU16(int32_t id);
#ifdef _WIN32
inline std::wstring GetLangString(int32_t id)
{
    const std::u16string text = GetLangStringU16(id);
    return std::wstring(text.begin(), text.end());
}
#endif

// Loads one string table from its bytes and appends the language (creating g_pLangTable when
// there is none). Refused: a malformed table, or a string count other than the first
// language's. The first language appended becomes current. Format strings are checked on the
// way (mismatches logged to log when not null).
bool LoadLanguageBytes(const uint8_t* data, uint32_t size, const std::string& displayName,
                       const std::string& code, const std::string& localeName, int32_t id,
                       CLogImplW* log);
// The same with the table taken from the theme archive store at path file.
bool LoadLanguageFile(const std::string& file, const std::string& displayName,
                      const std::string& code, const std::string& localeName, int32_t id,
                      CLogImplW* log);
