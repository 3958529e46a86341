/*
 * Ties each StateFile value to its file name in one table, searched by value in StateFileName and
 * by name in IsStateFileName.
 */
#include "foundation/state_files.h"

namespace {

struct StateFileEntry {
    StateFile file;
    const char16_t* name;
};

const StateFileEntry kStateFiles[] = {
    {StateFile::kClientUpdateData, u"CUD.dat"},
    {StateFile::kConfigurationCrc, u"CIF.dat"},
    {StateFile::kChanges, u"changes.dat"},
    {StateFile::kAddedPackages, u"addpkg.dat"},
    {StateFile::kAppList, u"applist.dat"},
    {StateFile::kGuest, u"guest.dat"},
    {StateFile::kBuildDescription, u"update.xml"},
    {StateFile::kSilentDownload, u"silent.dat"},
    {StateFile::kCrcList, u"crc.txt"},
};
// Catches a value added without a row; it compares counts only, so a repeated row would pass.
static_assert(sizeof(kStateFiles) / sizeof(kStateFiles[0]) == size_t(StateFile::kCount),
              "every state file has its name in the table");

char16_t LowerAscii(char16_t c)
{
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

} // namespace

const char16_t* StateFileName(StateFile file)
{
    for (const StateFileEntry& entry : kStateFiles) {
        if (entry.file == file)
            return entry.name;
    }
    // A value without a row, such as kCount, gives an empty string and not null.
    return u"";
}

bool IsStateFileName(const std::u16string& lowerRelative)
{
    for (const StateFileEntry& entry : kStateFiles) {
        const std::u16string name(entry.name);
        if (name.size() != lowerRelative.size())
            continue;
        size_t i = 0;
        // Only the table's side is lowered, so the argument must already be lower case: "cud.dat"
        // matches, "CUD.dat" fails at its first letter.
        while (i < name.size() && LowerAscii(name[i]) == lowerRelative[i])
            ++i;
        if (i == name.size())
            return true;
    }
    return false;
}
