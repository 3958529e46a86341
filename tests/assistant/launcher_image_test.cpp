// The product key a launcher program carries, read from the program file's bytes: a program
// image made here the way the linker lays one out (one resource section), then damaged.
#include "assistant/launcher_image.h"
#include "tools/rar4_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

void Put16(std::string& image, size_t offset, uint16_t value)
{
    image[offset] = static_cast<char>(value & 0xFF);
    image[offset + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& image, size_t offset, uint32_t value)
{
    Put16(image, offset, static_cast<uint16_t>(value & 0xFFFF));
    Put16(image, offset + 2, static_cast<uint16_t>(value >> 16));
}

const uint32_t kSectionRva = 0x1000;
const size_t kSectionFile = 0x200;

// A 32-bit program image whose only resource is `type` number `id` (one language) holding data.
std::string ProgramImage(const std::string& type, uint16_t id, const std::string& data)
{
    std::string resources(0x80, '\0');
    // Root: one named entry (the type) leading to the names directory at 0x18.
    Put16(resources, 12, 1);
    Put32(resources, 16, 0x80000000u | 0x60); // the type's name string
    Put32(resources, 20, 0x80000000u | 0x18);
    // Names: one numbered entry leading to the languages directory at 0x30.
    Put16(resources, 0x18 + 14, 1);
    Put32(resources, 0x18 + 16, id);
    Put32(resources, 0x18 + 20, 0x80000000u | 0x30);
    // Languages: one entry (neutral) leading to the data entry at 0x48.
    Put16(resources, 0x30 + 14, 1);
    Put32(resources, 0x30 + 20, 0x48);
    Put32(resources, 0x48, kSectionRva + 0x80); // the data's address
    Put32(resources, 0x48 + 4, static_cast<uint32_t>(data.size()));
    Put16(resources, 0x60, static_cast<uint16_t>(type.size()));
    for (size_t i = 0; i < type.size(); ++i)
        Put16(resources, 0x62 + i * 2, static_cast<uint8_t>(type[i]));
    resources += data;

    std::string image(kSectionFile, '\0');
    image[0] = 'M', image[1] = 'Z';
    Put32(image, 0x3C, 0x40);
    image[0x40] = 'P', image[0x41] = 'E';
    const size_t coff = 0x44;
    Put16(image, coff, 0x14C);
    Put16(image, coff + 2, 1); // one section
    Put16(image, coff + 16, 224); // the optional header's size
    const size_t optional = coff + 20;
    Put16(image, optional, 0x10B);
    Put32(image, optional + 92, 16);
    Put32(image, optional + 96 + 2 * 8, kSectionRva);
    Put32(image, optional + 96 + 2 * 8 + 4, static_cast<uint32_t>(resources.size()));
    const size_t section = optional + 224;
    std::memcpy(&image[section], ".rsrc", 5);
    Put32(image, section + 8, static_cast<uint32_t>(resources.size()));
    Put32(image, section + 12, kSectionRva);
    Put32(image, section + 16, static_cast<uint32_t>(resources.size()));
    Put32(image, section + 20, kSectionFile);
    return image + resources;
}

std::string ThemeArchive(const std::string& config)
{
    Rar4StoreWriter writer;
    writer.AddFile("config.xml", std::vector<uint8_t>(config.begin(), config.end()));
    std::vector<uint8_t> bytes = writer.Finish();
    return std::string(bytes.begin(), bytes.end());
}

const char kConfig[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Launcher><common>"
                       "<regPath>Software\\Vendor\\Game</regPath></common></Launcher>\n";

} // namespace

TEST(LauncherImage, ProductKeyOfTheConfigurationResource)
{
    struct Row {
        const char* what;
        std::string type;
        uint16_t id;
        std::string data;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"the launcher's theme archive",
         "ZIP",
         130,
         ThemeArchive(kConfig),
         {"Software\\Vendor\\Game"}},
        {"type name in other letter case",
         "zip",
         130,
         ThemeArchive(kConfig),
         {"Software\\Vendor\\Game"}},
        {"another resource number", "ZIP", 131, ThemeArchive(kConfig), {}},
        {"another resource type", "ZIPX", 130, ThemeArchive(kConfig), {}},
        {"no archive", "ZIP", 130, "not an archive", {}},
        {"no product key",
         "ZIP",
         130,
         ThemeArchive("<Launcher><common><log/></common></Launcher>"),
         {}},
        {"an empty product key",
         "ZIP",
         130,
         ThemeArchive("<Launcher><common><regPath></regPath></common></Launcher>"),
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(LauncherImageRegPaths(ProgramImage(row.type, row.id, row.data)), row.expected);
    }
    EXPECT_TRUE(LauncherImageRegPaths("").empty());
    EXPECT_TRUE(LauncherImageRegPaths("MZ launcher").empty());
}

// Every shortened image and every single damaged byte of the headers and the resource
// directory: nothing is read outside the image, and a result is never another product key.
TEST(LauncherImage, DamagedImagesAreReadWithinTheirBytes)
{
    std::string image = ProgramImage("ZIP", 130, ThemeArchive(kConfig));
    for (size_t length = 0; length < image.size(); ++length) {
        std::vector<std::string> found = LauncherImageRegPaths(image.substr(0, length));
        EXPECT_TRUE(found.empty()) << length;
    }
    for (size_t offset = 0; offset < kSectionFile + 0x80; ++offset) {
        for (uint8_t value : {0x00, 0x7F, 0x80, 0xFF}) {
            std::string damaged = image;
            damaged[offset] = static_cast<char>(value);
            for (const std::string& regPath : LauncherImageRegPaths(damaged))
                EXPECT_EQ(regPath, "Software\\Vendor\\Game") << offset;
        }
    }
}
