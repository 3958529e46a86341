#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}
class CLogImplW;

// One language on offer, from an `enable` element of the launcher configuration's
// "common/languages".
struct LanguageEntry {
    std::string lang; // code, the key of the language
    std::string longName; // display name in the language combo box
    std::string file; // its string table in the theme archive
    std::string locale;
    int32_t id = 0;
    int32_t icon = 0; // flag piece in the combo box texture
    int32_t index = 0; // position in the list
    int32_t font = 0; // font slot
};

// The controller's view of the languages: the list, code -> position (a repeated code maps to
// its last position), the default (first) code and the current code.
struct LanguageList {
    std::vector<LanguageEntry> entries;
    std::map<std::string, int32_t> codeIndex;
    std::string defaultCode;
    std::string currentCode;

    // Position of code in the list, -1 when it is not configured.
    int32_t IndexOf(const std::string& code) const;
};

// Builds the list from the configuration's first element and loads every language's table
// from the theme archive store into a new g_pLangTable (the caller frees an earlier one).
// False for a missing "common/languages", no `enable` element, a missing attribute, or a
// table that cannot be loaded.
//   CLogic::LoadLanguages() { return ::LoadLanguages(<config root>, m_languages, g_pLog); }
bool LoadLanguages(const tinyxml2::XMLElement* configRoot, LanguageList& list, CLogImplW* log);

// The parsing half of LoadLanguages, without loading tables.
bool ReadLanguageList(const tinyxml2::XMLElement* configRoot, LanguageList& list);

// Inputs of the start-language choice.
struct StartLanguageInput {
    bool installMode = false; // run mode rmInstall: the distributed copy's own language wins
    std::string resource; // the LANGUAGE resource value
    std::string registry; // the saved choice
    std::string system; // the system's ISO 639 language name
};

// The start language: in install mode the resource, else the registry, else the resource
// (the other order in every other mode); then the system language; a code that is not
// configured gives the default code.
std::string ChooseStartLanguage(const StartLanguageInput& input, const LanguageList& list);

// Makes code current: the list's current code, the table's current language and the image
// prefix. False when the code's position is not a loaded language (nothing else changes then
// but the current code).
bool ApplyStartLanguage(LanguageList& list, const std::string& code);

// The part of choosing language number index that needs no window: the current code, the
// table's selection and the font slot to use (entry font, 0 when negative). False for an
// index outside the list.
bool SelectLanguageEntry(LanguageList& list, int32_t index, int32_t& fontSlot);
