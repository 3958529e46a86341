/*
 * Turns the XML build description into the maps and lists of BuildDescription. Both readers first
 * check the names of the whole document, then walk the PACK elements, skip those not wanted for
 * this platform or add set, and sort the rest by pack type. The new description also yields
 * increments, applications and ignore rules, while the previous one yields only a file map.
 * Results are added to what the output already holds, and a stop request ends a reading early with
 * success.
 */
#include "update/data/build_description.h"

#include <cstdio>
#include <cstring>
#include <tinyxml2.h>

#include "foundation/path_rules.h"
#include "foundation/xml_query.h"
#include "update/data/text_convert.h"

namespace {

// A null stop pointer means the reading cannot be interrupted.
bool Stopped(const BuildDescriptionOptions& options)
{
    return options.stop && options.stop->load();
}

std::u16string AttributeU16(const tinyxml2::XMLElement* element, const char* name)
{
    std::string value;
    XmlGetAttributeString(element, name, value);
    return Utf8ToUtf16(value);
}

std::u16string PathTextU16(const tinyxml2::XMLElement* element, const char* path)
{
    const char* text = XmlFindPathText(element, path);
    return text ? Utf8ToUtf16(text) : std::u16string();
}

// The comparison is case-sensitive. A missing or unknown type becomes ptOther: such a pack is
// still listed in packs, but its files are not read.
PackType ParsePackType(const char* text)
{
    if (!text)
        return ptOther;
    static const struct {
        const char* name;
        PackType type;
    } kTypes[] = {{"full", ptFull},
                  {"ext", ptExt},
                  {"int", ptInt},
                  {"add", ptAdd},
                  {"increment", ptIncrement}};
    for (const auto& t : kTypes) {
        if (std::strcmp(text, t.name) == 0)
            return t.type;
    }
    return ptOther;
}

// Text other than "32" or "64" gives 0, which PlatformMatches accepts on every platform.
int ParsePlatform(const char* text)
{
    if (!text)
        return 0;
    if (std::strcmp(text, "32") == 0)
        return 1;
    if (std::strcmp(text, "64") == 0)
        return 2;
    return 0;
}

PackInfo ReadPackInfo(const tinyxml2::XMLElement* pack)
{
    PackInfo info;
    info.type = ParsePackType(pack->Attribute("type"));
    info.platform = ParsePlatform(pack->Attribute("platform"));
    info.file = AttributeU16(pack, "file");
    info.crc = ParseCrcText(pack->Attribute("crc"));
    info.size = ParseSizeAttribute(pack);
    return info;
}

// A FILE name as the install folder's listing spells it: "\" between folders, letters A to Z
// lower-cased.
std::u16string NormalizedFileName(const std::u16string& name)
{
    std::u16string out = LowerAsciiLetters(name);
    for (char16_t& c : out) {
        if (c == u'/')
            c = u'\\';
    }
    return out;
}

// The first FILE child and every following sibling, whatever its name.
std::vector<PackFileInfo> ReadFileRecords(const tinyxml2::XMLElement* parent)
{
    std::vector<PackFileInfo> files;
    for (const tinyxml2::XMLElement* e = parent->FirstChildElement("FILE"); e;
         e = e->NextSiblingElement()) {
        PackFileInfo file;
        file.file = NormalizedFileName(AttributeU16(e, "file"));
        file.crc = ParseCrcText(e->Attribute("crc"));
        file.size = ParseSizeAttribute(e);
        files.push_back(file);
    }
    return files;
}

// The first INFO with exactly this language wins and there is no fallback language. On null the
// caller records no application for the pack.
const tinyxml2::XMLElement* FindInfo(const tinyxml2::XMLElement* pack, const std::string& lang)
{
    for (const tinyxml2::XMLElement* info = pack->FirstChildElement("INFO"); info;
         info = info->NextSiblingElement("INFO")) {
        const char* value = info->Attribute("lang");
        if (value && lang == value)
            return info;
    }
    return nullptr;
}

bool PlatformMatches(const PackInfo& pack, const BuildDescriptionOptions& options)
{
    return pack.platform == 0 || pack.platform == options.platform;
}

// Compares the pack name as the description spells it, without the lower-casing done for FILE
// names, so addSet has to use the same spelling.
bool InAddSet(const PackInfo& pack, const BuildDescriptionOptions& options)
{
    return options.addSet.count(pack.file) != 0;
}

// A pack for this platform; an add pack only when it was asked for.
bool IsWantedPack(const PackInfo& pack, const BuildDescriptionOptions& options)
{
    return PlatformMatches(pack, options) && (pack.type != ptAdd || InAddSet(pack, options));
}

// A PACK or FILE name is one plain path inside the install folder (a pack name is also the name
// of the downloaded file below it). An empty one names nothing (a record without "file", such as
// an INFO after the FILE elements) and is never a path of its own.
bool IsUsableDescribedName(const std::u16string& name)
{
    return name.empty() || IsPlainRelativeFilePath(name);
}

// Every PACK and FILE name, of every platform: a name that climbs out of the install folder,
// names a device or is a second spelling of another makes the whole description unusable.
bool HasOnlyPlainNames(const tinyxml2::XMLElement* root)
{
    for (const tinyxml2::XMLElement* pack = root->FirstChildElement("PACK"); pack;
         pack = pack->NextSiblingElement("PACK")) {
        if (!IsUsableDescribedName(AttributeU16(pack, "file")))
            return false;
        // Walks the same elements as ReadFileRecords, siblings of other names included, so each
        // file name read later has passed this check.
        for (const tinyxml2::XMLElement* e = pack->FirstChildElement("FILE"); e;
             e = e->NextSiblingElement()) {
            if (!IsUsableDescribedName(AttributeU16(e, "file")))
                return false;
        }
    }
    return true;
}

bool ReadIgnore(const tinyxml2::XMLElement* root, BuildDescription& out)
{
    const tinyxml2::XMLElement* ignore = root->FirstChildElement("IGNORE");
    // The IGNORE block is optional; without it there is simply nothing to ignore.
    if (!ignore)
        return true;
    for (const tinyxml2::XMLElement* e = ignore->FirstChildElement("FILE"); e;
         e = e->NextSiblingElement()) {
        const std::u16string value = LowerAsciiLetters(AttributeU16(e, "file"));
        // This failure comes after the packs were read, so `out` keeps their entries although the
        // caller gets false.
        if (value.empty())
            return false;
        // "*\readme.txt" is stored as the bare name "readme.txt" in ignoredNames. Other values go
        // whole into ignoredPaths, including a lone "*\", which has no name after the prefix.
        if (value.size() > 2 && value.compare(0, 2, u"*\\") == 0) {
            out.ignoredNames.insert(value.substr(2));
        } else {
            out.ignoredPaths.insert(value);
        }
    }
    return true;
}

} // namespace

// The reader only adds or replaces entries, so an object that is used again needs this call first,
// or entries of the earlier description stay in it.
void BuildDescription::Clear()
{
    packs.clear();
    files.clear();
    increments.clear();
    extApps.clear();
    intApps.clear();
    ignoredPaths.clear();
    ignoredNames.clear();
}

uint32_t ParseCrcText(const char* text)
{
    unsigned value = 0;
    if (!text || !*text)
        return 0;
    // Leading digits are enough: "12ab" reads as 12, while "ab" gives 0.
    if (std::sscanf(text, "%u", &value) != 1)
        return 0;
    return value;
}

// Makes two attempts: a digit-by-digit reading that counts only for values above the int range,
// then the ordinary integer reader for everything else. So "3000000000" is returned by the first
// and "1500" by the second.
int64_t ParseSizeAttribute(const tinyxml2::XMLElement* element)
{
    // 2^40, or 1 TiB. Stopping the loop as soon as this is passed also keeps the multiplication by
    // 10 far from overflowing, however long the text is.
    const int64_t kLargest = int64_t(1) << 40;
    const char* text = nullptr;
    if (!XmlGetAttribute(element, "size", text))
        return 0;
    int64_t whole = 0;
    bool digits = *text != 0;
    for (const char* p = text; *p && digits; ++p) {
        // One character that is no digit ends the loop and discards the sum, so signs, blanks and
        // units are left to the integer reader.
        digits = *p >= '0' && *p <= '9';
        whole = whole * 10 + (*p - '0');
        if (whole > kLargest)
            digits = false;
    }
    if (digits && whole > 0x7FFFFFFF)
        return whole;
    int size = 0;
    return XmlQueryInt(element, "size", size) ? size : 0;
}

std::u16string ExpandHelpText(const std::u16string& text)
{
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash directly followed by n is replaced, so the four characters a\nb become
        // three. A backslash at the end of the text or before another character is copied
        // unchanged.
        if (text[i] == u'\\' && i + 1 < text.size() && text[i + 1] == u'n') {
            out.push_back(u'\n');
            // Skips the n, which belongs to the pair just replaced.
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool ReadBuildDescription(const tinyxml2::XMLElement* root, const BuildDescriptionOptions& options,
                          BuildDescription& out)
{
    // The names are checked before anything is stored, so a failure here leaves `out` untouched.
    if (!root || !HasOnlyPlainNames(root))
        return false;
    for (const tinyxml2::XMLElement* pack = root->FirstChildElement("PACK"); pack;
         pack = pack->NextSiblingElement("PACK")) {
        // True is also the answer for an interrupted reading, with `out` only partly filled. A
        // caller that sets the stop flag has to test it before relying on the result.
        if (Stopped(options))
            return true;
        const PackInfo info = ReadPackInfo(pack);
        if (!IsWantedPack(info, options))
            continue;
        // Keyed by pack name: a later PACK with the same name replaces the earlier one.
        out.packs[info.file] = info;

        // The files of an increment are kept only as a set of names beside the pack size. They
        // stay out of `out.files`, so an increment never replaces the entry that names the regular
        // pack of a file.
        if (info.type == ptIncrement) {
            IncrementInfo increment;
            increment.packFile = info.file;
            increment.packSize = info.size;
            for (const PackFileInfo& file : ReadFileRecords(pack))
                increment.files.insert(file.file);
            out.increments.push_back(increment);
            continue;
        }
        std::u16string appProgram;
        if (info.type == ptExt || info.type == ptInt) {
            // Without an INFO in the chosen language the application is not listed, yet the files
            // of the pack are still read below, with an empty appProgram.
            if (const tinyxml2::XMLElement* infoElement = FindInfo(pack, options.language)) {
                if (info.type == ptExt) {
                    ExtAppInfo app;
                    app.packFile = info.file;
                    app.name = PathTextU16(infoElement, "NAME/text()");
                    app.exec = PathTextU16(infoElement, "EXEC/text()");
                    app.cmdl = PathTextU16(infoElement, "CMDL/text()");
                    app.help = ExpandHelpText(PathTextU16(infoElement, "HELP/text()"));
                    XmlQueryBool(infoElement, "sel", app.sel);
                    // Kept for the file entries below, which link each file of an ext pack to its
                    // program.
                    appProgram = app.exec;
                    out.extApps.push_back(app);
                } else {
                    IntAppInfo app;
                    app.packFile = info.file;
                    app.name = PathTextU16(infoElement, "NAME/text()");
                    app.exec = PathTextU16(infoElement, "EXEC/text()");
                    out.intApps.push_back(app);
                }
            }
        }
        // In add-package mode only add packs contribute files. The regular packs are still listed
        // in packs, and their applications are still recorded.
        const bool regularPack = info.type == ptFull || info.type == ptExt || info.type == ptInt;
        if ((regularPack && !options.addPackageMode) || info.type == ptAdd) {
            for (const PackFileInfo& file : ReadFileRecords(pack)) {
                FileEntry entry;
                entry.packFile = info.file;
                entry.appProgram = info.type == ptExt ? appProgram : std::u16string();
                entry.packType = info.type;
                entry.crc = file.crc;
                entry.size = file.size;
                // The last pack that names a file owns it: if a full pack and a later add pack
                // both hold "data\a.bin", the entry carries the add pack's name, CRC and size. The
                // order of PACK elements therefore matters.
                out.files[file.file] = entry;
            }
        }
    }
    if (Stopped(options))
        return true;
    return ReadIgnore(root, out);
}

// Fills only the file map and adds to what the caller passes in. Names are normalized as for the
// new description, so the keys of both maps can be compared directly.
bool ReadPreviousBuildDescription(const tinyxml2::XMLElement* root,
                                  const BuildDescriptionOptions& options, FileMap& previousFiles)
{
    if (!root || !HasOnlyPlainNames(root))
        return false;
    for (const tinyxml2::XMLElement* pack = root->FirstChildElement("PACK"); pack;
         pack = pack->NextSiblingElement("PACK")) {
        if (Stopped(options))
            return true;
        const PackInfo info = ReadPackInfo(pack);
        if (!IsWantedPack(info, options))
            continue;
        // Files of ext packs and increments are left out here, so a file missing from this map may
        // still have been in the previous description.
        if (info.type != ptFull && info.type != ptInt && info.type != ptAdd)
            continue;
        for (const PackFileInfo& file : ReadFileRecords(pack)) {
            FileEntry entry;
            entry.packFile = info.file;
            entry.packType = info.type;
            entry.crc = file.crc;
            entry.size = file.size;
            previousFiles[file.file] = entry;
        }
    }
    return true;
}
