/*
 * Holds the loaded languages and the current one behind the global g_pLangTable, and fills that
 * table from bytes or from a file in the archive store. A language is parsed, compared with the
 * first one by string count and has its formats checked before it is appended, so a refused
 * language never enters the list. Text lookups go through the current index and return a UTF-16
 * copy.
 */
#include "ui/lang/launcher_lang_table.h"

#include "foundation/utf_text.h"
#include "ui/lang/lang_formats.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/simple_mem_read_stream.h"

CLauncherLangTable* g_pLangTable = nullptr;
std::string g_langImagePrefix;

bool CLauncherLangTable::Select(int32_t index)
{
    if (index == m_current)
        return true;
    if (index < 0 || index >= Count())
        return false;
    m_current = index;
    // Selecting reaches beyond this table: on Windows the time locale of the whole process changes
    // with it.
    ApplyTimeLocale(m_languages[static_cast<size_t>(index)]->LocaleName());
    return true;
}

const CLauncherLang* CLauncherLangTable::Current() const
{
    // Until a language is selected m_current is -1, for which At gives null, so callers must be
    // ready for null.
    return At(m_current);
}

const CLauncherLang* CLauncherLangTable::At(int32_t index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_languages[static_cast<size_t>(index)].get();
}

void CLauncherLangTable::Append(std::unique_ptr<CLauncherLang> language)
{
    m_languages.push_back(std::move(language));
}

void FreeLanguageTable()
{
    delete g_pLangTable;
    g_pLangTable = nullptr;
}

std::u16string GetLangStringU16(int32_t id)
{
    if (g_pLangTable == nullptr)
        return std::u16string();
    const CLauncherLang* language = g_pLangTable->Current();
    if (language == nullptr || id < 0 || static_cast<size_t>(id) >= language->StringCount())
        return std::u16string();
    return Utf8ToUtf16(language->String(id));
}

bool LoadLanguageBytes(const uint8_t* data, uint32_t size, const std::string& displayName,
                       const std::string& code, const std::string& localeName, int32_t id,
                       CLogImplW* log)
{
    if (size > 0x7FFFFFFFu)
        return false;
    if (g_pLangTable == nullptr)
        g_pLangTable = new CLauncherLangTable();
    // This stream ends with the function while the language lives on in the table. That works
    // because LoadStrings drops its pointer to the stream before it returns.
    CSimpleMemReadStream stream(data, static_cast<int32_t>(size));
    std::unique_ptr<CLauncherLang> language(
        new CLauncherLang(&stream, displayName, code, localeName, id));
    if (!language->LoadStrings())
        return false;
    // The first language finds null here and so sets the count for the others: after a table of
    // 300 strings, one of 299 is refused.
    const CLauncherLang* first = g_pLangTable->At(0);
    if (first != nullptr && first->StringCount() != language->StringCount())
        return false;
    CheckLangFormats(*language, log);
    g_pLangTable->Append(std::move(language));
    if (g_pLangTable->Count() == 1)
        g_pLangTable->Select(0);
    return true;
}

bool LoadLanguageFile(const std::string& file, const std::string& displayName,
                      const std::string& code, const std::string& localeName, int32_t id,
                      CLogImplW* log)
{
    singleton_ptr<CArchiveHelperRar> store;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (store.get() == nullptr || !store->GetFile(file, &data, &size))
        return false;
    const bool ok = LoadLanguageBytes(data, size, displayName, code, localeName, id, log);
    // The strings have been copied out of the buffer by now, so it is released whether or not the
    // loading worked.
    CArchiveHelperRar::FreeFile(data);
    return ok;
}
