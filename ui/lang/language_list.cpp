/*
 * Turns the configuration's language elements into an ordered list with a lookup by code, loads a
 * string table for each entry and makes one language current. A position in the list is used
 * directly as an index into g_pLangTable, so both must be filled in the same order, starting from
 * an empty table. Choosing the starting code changes nothing; applying it updates the list, the
 * table's selection and g_langImagePrefix.
 */
#include "ui/lang/language_list.h"

#include "foundation/xml_query.h"
#include "ui/lang/launcher_lang_table.h"

#include <tinyxml2.h>

int32_t LanguageList::IndexOf(const std::string& code) const
{
    const auto it = codeIndex.find(code);
    return it == codeIndex.end() ? -1 : it->second;
}

namespace {

// Only font is optional and falls back to slot 0. When another attribute cannot be read the entry
// fails, and ReadLanguageList then gives up on the whole list.
bool ReadEntry(const tinyxml2::XMLElement* element, LanguageEntry& entry)
{
    if (!XmlGetAttributeString(element, "lang", entry.lang) ||
        !XmlGetAttributeString(element, "file", entry.file) ||
        !XmlGetAttributeString(element, "long", entry.longName) ||
        !XmlGetAttributeString(element, "locale", entry.locale) ||
        !XmlQueryInt(element, "id", entry.id) || !XmlQueryInt(element, "icon", entry.icon))
        return false;
    int font = 0;
    entry.font = XmlQueryInt(element, "font", font) ? font : 0;
    return true;
}

const tinyxml2::XMLElement* FindLanguages(const tinyxml2::XMLElement* configRoot)
{
    if (configRoot == nullptr)
        return nullptr;
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const tinyxml2::XMLElement* element =
        XmlFindByPath(configRoot, "common/languages", kind, segStart, segEnd);
    if (element == nullptr || kind != xpkElement || segEnd == nullptr || *segEnd != '\0')
        return nullptr;
    return element;
}

} // namespace

bool ReadLanguageList(const tinyxml2::XMLElement* configRoot, LanguageList& list)
{
    const tinyxml2::XMLElement* languages = FindLanguages(configRoot);
    if (languages == nullptr)
        return false;
    list.codeIndex.clear();
    list.entries.clear();
    for (const tinyxml2::XMLElement* e = languages->FirstChildElement("enable"); e != nullptr;
         e = e->NextSiblingElement("enable")) {
        LanguageEntry entry;
        if (!ReadEntry(e, entry))
            return false;
        entry.index = static_cast<int32_t>(list.entries.size());
        // A repeated code overwrites the earlier position: for en, de, en the lookup gives 2 for
        // en, yet all three entries stay in the list, so positions still match the tables.
        list.codeIndex[entry.lang] = entry.index;
        if (list.defaultCode.empty())
            list.defaultCode = entry.lang;
        list.entries.push_back(entry);
    }
    return !list.entries.empty();
}

bool LoadLanguages(const tinyxml2::XMLElement* configRoot, LanguageList& list, CLogImplW* log)
{
    if (g_pLangTable == nullptr)
        g_pLangTable = new CLauncherLangTable();
    if (!ReadLanguageList(configRoot, list))
        return false;
    // The first table that fails ends the loading. Tables loaded before it stay in g_pLangTable.
    for (const LanguageEntry& entry : list.entries) {
        if (!LoadLanguageFile(entry.file, entry.longName, entry.lang, entry.locale, entry.id, log))
            return false;
    }
    return !list.codeIndex.empty();
}

std::string ChooseStartLanguage(const StartLanguageInput& input, const LanguageList& list)
{
    const std::string& preferred = input.installMode ? input.resource : input.registry;
    const std::string& second = input.installMode ? input.registry : input.resource;
    std::string code = !preferred.empty() ? preferred : second;
    if (code.empty())
        code = input.system;
    // Only the one chosen code is tested. Outside install mode, with registry "fr" and resource
    // "de", an unconfigured "fr" leads straight to the default code; "de" and the system language
    // are not tried.
    if (list.IndexOf(code) < 0)
        code = list.defaultCode;
    return code;
}

bool ApplyStartLanguage(LanguageList& list, const std::string& code)
{
    list.currentCode = code;
    const int32_t position = list.IndexOf(code);
    // A configured language may have no loaded table, so the position is also held against the
    // table's count.
    if (g_pLangTable == nullptr || position < 0 || position >= g_pLangTable->Count())
        return false;
    if (!g_pLangTable->Select(position))
        return false;
    g_langImagePrefix = code + "_";
    return true;
}

bool SelectLanguageEntry(LanguageList& list, int32_t index, int32_t& fontSlot)
{
    if (index < 0 || static_cast<size_t>(index) >= list.entries.size())
        return false;
    const LanguageEntry& entry = list.entries[static_cast<size_t>(index)];
    list.currentCode = entry.lang;
    // The table is optional here: without one the current code and the font slot are still set.
    if (g_pLangTable != nullptr)
        g_pLangTable->Select(entry.index);
    fontSlot = entry.font < 0 ? 0 : entry.font;
    return true;
}
