/*
 * Reads product keys out of a Windows program held as bytes in a string, by walking its PE headers
 * and resource tree. PeLayout parses the headers once and then turns memory addresses (RVAs) into
 * file offsets. FindImageResources uses it to go down the type, name and language levels to the
 * data ranges. LauncherImageRegPaths opens the archive in each range, and ConfigRegPath takes the
 * key from its XML. One unreadable language version empties the whole result.
 */
#include "assistant/launcher_image.h"

#include "foundation/xml_query.h"
#include "update/archive/archive_helper_rar.h"

#include <tinyxml2.h>

#include <cstdint>

namespace {

// The launcher's theme archive: resource type "ZIP", number 130.
const char kConfigResourceType[] = "ZIP";
const unsigned kConfigResourceId = 130;
// The loader's own limit; an image with more sections is no program of ours.
const uint16_t kMaxSections = 96;
const size_t kResourceDirectoryIndex = 2;
const uint32_t kSubdirectoryBit = 0x80000000u;

bool ReadU16(const std::string& image, size_t offset, uint16_t& value)
{
    // The subtraction runs only once offset is known to be within the image, so it cannot go below
    // zero; offset + 2 could wrap for a huge offset.
    if (offset > image.size() || image.size() - offset < 2)
        return false;
    // Little-endian on any host: the bytes 4D 5A give 0x5A4D. The uint8_t casts keep a byte of
    // 0x80 or more from being sign-extended over the other half.
    value = static_cast<uint16_t>(static_cast<uint8_t>(image[offset]) |
                                  static_cast<uint8_t>(image[offset + 1]) << 8);
    return true;
}

bool ReadU32(const std::string& image, size_t offset, uint32_t& value)
{
    uint16_t low = 0;
    uint16_t high = 0;
    if (!ReadU16(image, offset, low) || !ReadU16(image, offset + 2, high))
        return false;
    value = static_cast<uint32_t>(low) | static_cast<uint32_t>(high) << 16;
    return true;
}

struct Section {
    uint32_t virtualAddress;
    uint32_t virtualSize;
    uint32_t rawSize;
    uint32_t rawOffset;
};

// The headers of a PE image (32 or 64 bit): its sections and where its resources are.
class PeLayout {
public:
    // The image is held by reference and must outlive the layout. Valid() also requires a resource
    // directory, so a program without resources counts as invalid here.
    explicit PeLayout(const std::string& image) : m_image(image) { m_valid = Parse(); }
    bool Valid() const { return m_valid; }
    uint32_t ResourceRva() const { return m_resourceRva; }

    // The file offset of `size` bytes at rva, all of them inside one section's file data.
    bool RvaToOffset(uint32_t rva, uint32_t size, size_t& offset) const
    {
        for (const Section& section : m_sections) {
            if (rva < section.virtualAddress)
                continue;
            // With virtualAddress 0x3000, rawOffset 0x1200 and rawSize 0x400, 16 bytes at rva
            // 0x3010 lie 0x10 inside the section and map to file offset 0x1210. The sums are
            // 64-bit so that large header values cannot wrap past the checks.
            uint64_t inside = static_cast<uint64_t>(rva) - section.virtualAddress;
            // Bounded by rawSize because bytes beyond it exist only in memory and have no place in
            // the file.
            if (inside + size > section.rawSize)
                continue;
            uint64_t start = static_cast<uint64_t>(section.rawOffset) + inside;
            if (start + size > m_image.size())
                return false;
            offset = static_cast<size_t>(start);
            return true;
        }
        return false;
    }

private:
    bool Parse()
    {
        uint16_t mz = 0;
        uint32_t peOffset = 0;
        uint32_t signature = 0;
        if (!ReadU16(m_image, 0, mz) || mz != 0x5A4D || !ReadU32(m_image, 0x3C, peOffset) ||
            !ReadU32(m_image, peOffset, signature) || signature != 0x00004550)
            return false;
        size_t coff = static_cast<size_t>(peOffset) + 4;
        uint16_t sectionCount = 0;
        uint16_t optionalSize = 0;
        uint16_t magic = 0;
        if (!ReadU16(m_image, coff + 2, sectionCount) || sectionCount > kMaxSections ||
            !ReadU16(m_image, coff + 16, optionalSize) || !ReadU16(m_image, coff + 20, magic))
            return false;
        size_t optional = coff + 20;
        // The directory count sits at a different place in 32-bit (0x10b) and 64-bit (0x20b)
        // optional headers. The resource entry follows at 92 + 4 + 16 = 112 or 108 + 4 + 16 = 128,
        // and its 8 bytes must fit in the stated header size.
        size_t countField = magic == 0x10b ? 92 : magic == 0x20b ? 108 : 0;
        if (countField == 0)
            return false;
        size_t directories = countField + 4;
        uint32_t directoryCount = 0;
        size_t resourceEntry = directories + kResourceDirectoryIndex * 8;
        if (!ReadU32(m_image, optional + countField, directoryCount) ||
            directoryCount <= kResourceDirectoryIndex || resourceEntry + 8 > optionalSize ||
            !ReadU32(m_image, optional + resourceEntry, m_resourceRva))
            return false;
        // The section table starts where the optional header ends by its stated size, not at a
        // fixed offset; each header takes 40 bytes.
        size_t table = optional + optionalSize;
        for (uint16_t i = 0; i < sectionCount; ++i) {
            size_t header = table + static_cast<size_t>(i) * 40;
            Section section = {};
            if (!ReadU32(m_image, header + 8, section.virtualSize) ||
                !ReadU32(m_image, header + 12, section.virtualAddress) ||
                !ReadU32(m_image, header + 16, section.rawSize) ||
                !ReadU32(m_image, header + 20, section.rawOffset))
                return false;
            m_sections.push_back(section);
        }
        return m_resourceRva != 0;
    }

    const std::string& m_image;
    std::vector<Section> m_sections;
    uint32_t m_resourceRva = 0;
    bool m_valid = false;
};

// The top bit gives each field its meaning: in name, set means the offset of a string and clear
// means a number; in target, set means a subdirectory and clear means a data entry. Offsets count
// from the start of the resources.
struct DirectoryEntry {
    uint32_t name;
    uint32_t target;
};

// The entries of the resource directory at `relative` (from the start of the resources).
bool ReadDirectory(const std::string& image, const PeLayout& layout, uint32_t relative,
                   std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    size_t offset = 0;
    uint16_t named = 0;
    uint16_t numbered = 0;
    if (!layout.RvaToOffset(layout.ResourceRva() + relative, 16, offset) ||
        !ReadU16(image, offset + 12, named) || !ReadU16(image, offset + 14, numbered))
        return false;
    uint32_t count = static_cast<uint32_t>(named) + numbered;
    size_t first = 0;
    // Covers the 16-byte header and all entries at once, so the reads in the loop need no check of
    // their own. Two 16-bit counts give at most 131070 entries, and the size stays within 32 bits.
    if (!layout.RvaToOffset(layout.ResourceRva() + relative, 16 + count * 8, first))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        DirectoryEntry entry = {};
        ReadU32(image, first + 16 + i * 8, entry.name);
        ReadU32(image, first + 20 + i * 8, entry.target);
        entries.push_back(entry);
    }
    return true;
}

char FoldAsciiChar(uint16_t c)
{
    return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

bool NameEquals(const std::string& image, const PeLayout& layout, uint32_t relative,
                const std::string& wanted)
{
    size_t offset = 0;
    uint16_t length = 0;
    // The string is a 16-bit length followed by that many UTF-16 units. The length is compared
    // before the second lookup, which then covers the characters too: 2 + 3 * 2 = 8 bytes for
    // "ZIP".
    if (!layout.RvaToOffset(layout.ResourceRva() + relative, 2, offset) ||
        !ReadU16(image, offset, length) || length != wanted.size() ||
        !layout.RvaToOffset(layout.ResourceRva() + relative, 2 + length * 2u, offset))
        return false;
    for (size_t i = 0; i < wanted.size(); ++i) {
        uint16_t c = 0;
        ReadU16(image, offset + 2 + i * 2, c);
        // Units above 0x7F are rejected before folding, which narrows to one byte: 0x015A would
        // otherwise become 0x5A and match "Z".
        if (c > 0x7F || FoldAsciiChar(c) != FoldAsciiChar(static_cast<uint8_t>(wanted[i])))
            return false;
    }
    return true;
}

// The subdirectory an entry leads to, when it leads to one.
bool Subdirectory(const DirectoryEntry& entry, uint32_t& relative)
{
    if (!(entry.target & kSubdirectoryBit))
        return false;
    relative = entry.target & ~kSubdirectoryBit;
    return true;
}

bool ConfigRegPath(const uint8_t* data, uint32_t size, std::string& regPath)
{
    // Parsed as the launcher parses its configuration.
    if (size == 0 || data[0] == 0)
        return false;
    tinyxml2::XMLDocument config(true, tinyxml2::PRESERVE_WHITESPACE);
    if (config.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = config.RootElement();
    const tinyxml2::XMLElement* common = root ? root->FirstChildElement("common") : nullptr;
    const char* text = common ? XmlFindPathText(common, "regPath/text()") : nullptr;
    if (!text || !*text)
        return false;
    // Copied while the document still exists; it is destroyed on return.
    regPath = text;
    return true;
}

} // namespace

std::vector<ImageRange> FindImageResources(const std::string& image, const std::string& typeName,
                                           unsigned id)
{
    std::vector<ImageRange> found;
    PeLayout layout(image);
    if (!layout.Valid())
        return found;
    std::vector<DirectoryEntry> types;
    std::vector<DirectoryEntry> names;
    std::vector<DirectoryEntry> languages;
    if (!ReadDirectory(image, layout, 0, types))
        return found;
    for (const DirectoryEntry& type : types) {
        uint32_t typeDirectory = 0;
        // Types known by number have the top bit clear and are passed over. A matching type or
        // name whose directory cannot be read is skipped too, while a bad language entry below
        // ends the search with nothing.
        if (!(type.name & kSubdirectoryBit) ||
            !NameEquals(image, layout, type.name & ~kSubdirectoryBit, typeName) ||
            !Subdirectory(type, typeDirectory) ||
            !ReadDirectory(image, layout, typeDirectory, names))
            continue;
        for (const DirectoryEntry& name : names) {
            uint32_t nameDirectory = 0;
            // A named entry has the top bit set, so it cannot equal a small id such as 130.
            if (name.name != id || !Subdirectory(name, nameDirectory) ||
                !ReadDirectory(image, layout, nameDirectory, languages))
                continue;
            for (const DirectoryEntry& language : languages) {
                size_t entry = 0;
                uint32_t rva = 0;
                uint32_t size = 0;
                size_t data = 0;
                // At this level an entry must lead to data, not to a further directory. The
                // address inside the data entry is relative to the image, so ResourceRva() is not
                // added to it as it is for the entry's own position.
                if (language.target & kSubdirectoryBit ||
                    !layout.RvaToOffset(layout.ResourceRva() + language.target, 16, entry) ||
                    !ReadU32(image, entry, rva) || !ReadU32(image, entry + 4, size) ||
                    !layout.RvaToOffset(rva, size, data))
                    return {};
                found.push_back({data, size});
            }
        }
    }
    return found;
}

std::vector<std::string> LauncherImageRegPaths(const std::string& image)
{
    std::vector<std::string> regPaths;
    for (const ImageRange& range :
         FindImageResources(image, kConfigResourceType, kConfigResourceId)) {
        CArchiveHelperRar archive;
        uint8_t* config = nullptr;
        uint32_t size = 0;
        std::string regPath;
        // Each step relies on the one before it, and the size limit keeps the cast to 32 bits
        // lossless.
        bool read = range.size > 0 && range.size <= UINT32_MAX &&
                    archive.Load(image.data() + range.offset, static_cast<uint32_t>(range.size)) &&
                    archive.GetFile("config.xml", &config, &size) &&
                    ConfigRegPath(config, size, regPath);
        // Released before the result is looked at, so a failed read frees the buffer as well;
        // regPath is already a copy of its own.
        CArchiveHelperRar::FreeFile(config);
        if (!read)
            return {};
        // Equal keys are kept, one for each language version, so the list matches the ranges in
        // number and order.
        regPaths.push_back(regPath);
    }
    return regPaths;
}
