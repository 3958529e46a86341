#pragma once
// The ACTIONS element of update.xml, read into plain records.
#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

struct SetLongNameInfo {
    std::string newshortname;
    std::string newlongname;
    std::string oldlongname;
    std::string oldshortname;
    std::string oldregpath;
    std::string oldiconname;
    std::u16string verStart;
    std::u16string verEnd;
    uint32_t id = 0;
};

struct RenameAction {
    uint32_t id = 0;
    std::string verStart;
    std::string verEnd;
    std::string name; // UTF-8, relative to the install folder; "\" at the end for a folder
    std::string toname; // empty: delete
};

struct SetStrAction {
    uint32_t id = 0;
    std::string verStart;
    std::string verEnd;
    std::string cmd;
};

// The first ACTIONS child of the root; null when there is none.
const tinyxml2::XMLElement* FindActions(const tinyxml2::XMLElement* root);

// First SETLONGNAME: the four names present and not empty, and a change of short name or a
// registry path to move. False when there is none or it is not valid.
bool ReadSetLongName(const tinyxml2::XMLElement* root, SetLongNameInfo& info);

// Every RENAME with a non-empty name and every SETSTR with a non-empty cmd, in document order.
std::vector<RenameAction> ReadRenameActions(const tinyxml2::XMLElement* actions);
std::vector<SetStrAction> ReadSetStrActions(const tinyxml2::XMLElement* actions);

// In a folder name, the first occurrence of oldLong (compared without letter case, ASCII and
// UTF-8 bytes alike) replaced by newLong; false when there is none.
bool ReplaceLongName(const std::u16string& folderName, const std::u16string& oldLong,
                     const std::u16string& newLong, std::u16string& result);
