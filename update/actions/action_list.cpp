/*
 * Copies the build actions out of a parsed XML tree into plain records and works out a renamed
 * folder name. Attribute text is copied into strings, so the records stay usable after the
 * document is gone. ReadSetLongName looks up ACTIONS from the root itself, whereas the two list
 * readers take the element that FindActions returns and treat null as an empty list.
 */
#include "update/actions/action_list.h"

#include <tinyxml2.h>

#include "foundation/xml_query.h"

namespace {

// The id stays 0 when XmlQueryInt reports failure. A negative value wraps in the cast: -1 becomes
// 4294967295.
uint32_t ReadId(const tinyxml2::XMLElement* e)
{
    int id = 0;
    if (!XmlQueryInt(e, "id", id))
        id = 0;
    return static_cast<uint32_t>(id);
}

std::string Attribute(const tinyxml2::XMLElement* e, const char* name)
{
    const char* v = e->Attribute(name);
    return v ? std::string(v) : std::string();
}

// Widens byte by byte without decoding UTF-8, so the text has to be plain ASCII.
std::u16string Ascii16(const std::string& s)
{
    return std::u16string(s.begin(), s.end());
}

char16_t Lower(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return char16_t(c + 32);
    // 0xD7 is the multiplication sign; it sits among the capitals but has no small form.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
        return char16_t(c + 32); // Latin-1 letters
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 32); // Cyrillic
    // These capitals lie 80 below their small forms, not 32: 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return char16_t(c + 80);
    return c;
}

} // namespace

const tinyxml2::XMLElement* FindActions(const tinyxml2::XMLElement* root)
{
    return root ? root->FirstChildElement("ACTIONS") : nullptr;
}

bool ReadSetLongName(const tinyxml2::XMLElement* root, SetLongNameInfo& info)
{
    const tinyxml2::XMLElement* actions = FindActions(root);
    const tinyxml2::XMLElement* e = actions ? actions->FirstChildElement("SETLONGNAME") : nullptr;
    if (!e)
        return false;
    // Drops whatever the caller's record held. It is overwritten even when the checks below then
    // return false.
    info = SetLongNameInfo();
    info.id = ReadId(e);
    info.verStart = Ascii16(Attribute(e, "verStart"));
    info.verEnd = Ascii16(Attribute(e, "verEnd"));
    info.oldlongname = Attribute(e, "oldlongname");
    info.newlongname = Attribute(e, "newlongname");
    info.oldshortname = Attribute(e, "oldshortname");
    info.newshortname = Attribute(e, "newshortname");
    info.oldiconname = Attribute(e, "oldiconname");
    info.oldregpath = Attribute(e, "oldregpath");
    if (info.oldlongname.empty() || info.newlongname.empty() || info.oldshortname.empty() ||
        info.newshortname.empty())
        return false;
    // Equal short names pass only when there is an oldregpath. The icon name is optional and is
    // not checked.
    return !info.oldregpath.empty() || info.oldshortname != info.newshortname;
}

std::vector<RenameAction> ReadRenameActions(const tinyxml2::XMLElement* actions)
{
    std::vector<RenameAction> list;
    if (!actions)
        return list;
    for (const tinyxml2::XMLElement* e = actions->FirstChildElement("RENAME"); e;
         e = e->NextSiblingElement("RENAME")) {
        RenameAction a;
        a.name = Attribute(e, "name");
        // ApplyRename relies on this skip, because it reads the last character of the name.
        if (a.name.empty())
            continue;
        a.id = ReadId(e);
        a.verStart = Attribute(e, "verStart");
        a.verEnd = Attribute(e, "verEnd");
        a.toname = Attribute(e, "toname");
        list.push_back(a);
    }
    return list;
}

std::vector<SetStrAction> ReadSetStrActions(const tinyxml2::XMLElement* actions)
{
    std::vector<SetStrAction> list;
    if (!actions)
        return list;
    for (const tinyxml2::XMLElement* e = actions->FirstChildElement("SETSTR"); e;
         e = e->NextSiblingElement("SETSTR")) {
        SetStrAction a;
        a.cmd = Attribute(e, "cmd");
        if (a.cmd.empty())
            continue;
        a.id = ReadId(e);
        a.verStart = Attribute(e, "verStart");
        a.verEnd = Attribute(e, "verEnd");
        list.push_back(a);
    }
    return list;
}

bool ReplaceLongName(const std::u16string& folderName, const std::u16string& oldLong,
                     const std::u16string& newLong, std::u16string& result)
{
    if (oldLong.empty() || oldLong.size() > folderName.size())
        return false;
    for (size_t start = 0; start + oldLong.size() <= folderName.size(); ++start) {
        size_t k = 0;
        while (k < oldLong.size() && Lower(folderName[start + k]) == Lower(oldLong[k]))
            ++k;
        // With folder "My Game Beta", oldLong "game" and newLong "Arena", the match is at start 3
        // and the result is "My " + "Arena" + " Beta". On false, result is left untouched.
        if (k == oldLong.size()) {
            result =
                folderName.substr(0, start) + newLong + folderName.substr(start + oldLong.size());
            return true;
        }
    }
    return false;
}
