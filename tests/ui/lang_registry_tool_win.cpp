// Drives the language start choice and the saved language the way the controller does, for
// lang_registry_check.py, which reads the registry back with `wine reg query`.
//   lang_registry_tool init   <regPath> <install|update|download>
//   lang_registry_tool switch <regPath> <install|update|download> <code>
// Both print the current code after the step. The program's LANGUAGE resource holds "de".
#include <windows.h>

#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "ui/lang/lang_registry_win.h"
#include "ui/lang/language_list.h"
#include "ui/lang/launcher_lang_table.h"

namespace {

std::vector<uint8_t> Table(const std::vector<std::string>& strings)
{
    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    put(static_cast<uint32_t>(strings.size()));
    put(0);
    for (const std::string& s : strings) {
        put(static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

bool LoadTwoLanguages(LanguageList& list)
{
    const char* codes[] = {"en", "de"};
    const char* names[] = {"English", "Deutsch"};
    for (int i = 0; i < 2; ++i) {
        LanguageEntry entry;
        entry.lang = codes[i];
        entry.longName = names[i];
        entry.index = i;
        list.entries.push_back(entry);
        list.codeIndex[entry.lang] = i;
        const std::vector<uint8_t> bytes = Table({names[i]});
        if (!LoadLanguageBytes(bytes.data(), static_cast<uint32_t>(bytes.size()), names[i],
                               codes[i], "", i, nullptr))
            return false;
    }
    list.defaultCode = "en";
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4)
        return 2;
    const std::wstring command = argv[1];
    const std::wstring regPath = argv[2];
    const std::wstring mode = argv[3];
    const bool installMode = mode == L"install";
    const bool downloadMode = mode == L"download";
    LanguageList list;
    if (!LoadTwoLanguages(list))
        return 3;
    if (!InitLanguage(list, regPath, installMode, downloadMode))
        return 4;
    if (command == L"switch" && argc >= 5) {
        const std::string code(argv[4], argv[4] + wcslen(argv[4]));
        int32_t fontSlot = 0;
        if (!SelectLanguageEntry(list, list.IndexOf(code), fontSlot))
            return 5;
        SaveLanguage(list, regPath, downloadMode);
    }
    std::printf("%s %s\n", list.currentCode.c_str(), g_langImagePrefix.c_str());
    FreeLanguageTable();
    return 0;
}
