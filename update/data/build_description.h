// The build description (update.xml) reduced to the maps and lists the checker works with.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

enum PackType { ptFull = 0, ptExt = 1, ptInt = 2, ptAdd = 3, ptIncrement = 4, ptOther = 5 };

struct PackInfo {
    PackType type = ptOther;
    int platform = 0; // 1 = 32-bit, 2 = 64-bit, 0 = every platform
    std::u16string file;
    uint32_t crc = 0;
    int64_t size = 0; // 64-bit like every byte count: a game file may pass 2 GiB
};

struct PackFileInfo {
    std::u16string file;
    uint32_t crc = 0;
    int64_t size = 0;
};

struct FileEntry {
    std::u16string packFile;
    std::u16string appProgram; // EXEC of an "ext" pack's INFO, else empty
    PackType packType = ptOther;
    uint32_t crc = 0;
    int64_t size = 0;
};

struct IncrementInfo {
    bool usable = true;
    std::u16string packFile;
    int64_t packSize = 0;
    std::set<std::u16string> files;
};

struct ExtAppInfo {
    std::u16string packFile;
    std::u16string name;
    std::u16string exec;
    std::u16string help;
    std::u16string cmdl;
    bool sel = true;
};

struct IntAppInfo {
    std::u16string packFile;
    std::u16string exec;
    std::u16string name;
};

typedef std::map<std::u16string, FileEntry> FileMap;

struct BuildDescription {
    std::map<std::u16string, PackInfo> packs;
    FileMap files;
    std::vector<IncrementInfo> increments;
    std::vector<ExtAppInfo> extApps;
    std::vector<IntAppInfo> intApps;
    std::set<std::u16string> ignoredPaths;
    std::set<std::u16string> ignoredNames;

    void Clear();
};

struct BuildDescriptionOptions {
    std::string language; // matched against INFO "lang"
    int platform = 1; // platform of the running Windows
    std::set<std::u16string> addSet; // "add" packs to use
    bool addPackageMode = false;
    const std::atomic<bool>* stop = nullptr; // readings end early (successfully) when set
};

// Reads the new description's PACK and IGNORE elements into `out` (entries are added or
// replaced; file maps are keyed by the name with "\" separators and A to Z lower-cased). False,
// with nothing read, when a PACK or FILE name is no plain file path inside the install folder
// (IsPlainRelativeFilePath); false when an IGNORE FILE has no usable "file".
bool ReadBuildDescription(const tinyxml2::XMLElement* root, const BuildDescriptionOptions& options,
                          BuildDescription& out);
// Reads the previous description's files; false on the same names as ReadBuildDescription.
bool ReadPreviousBuildDescription(const tinyxml2::XMLElement* root,
                                  const BuildDescriptionOptions& options, FileMap& previousFiles);

// "%u" reading of a CRC text; 0 when empty or not a number.
uint32_t ParseCrcText(const char* text);
// A size attribute: what the integer reader gives, except that plain decimal sizes above
// 2 GiB (up to 1 TiB) are read whole instead of being cut. 0 when missing or unreadable.
int64_t ParseSizeAttribute(const tinyxml2::XMLElement* element);
// Replaces each backslash-n pair by a line feed.
std::u16string ExpandHelpText(const std::u16string& text);
