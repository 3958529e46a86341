#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "foundation/file_system_win.h"
#include "update/data/image_crc.h"

namespace {

std::string ReadOwnImage()
{
    // The check script also runs this program from a folder deeper than MAX_PATH.
    const std::wstring path = ExtendedLengthPath(GetModuleFilePath());
    std::string data;
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return data;
    char chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0)
        data.append(chunk, n);
    fclose(f);
    return data;
}

// Prints the CRC of this program so the PE check script can compare it with its own value.
TEST(ImageCrcWin, OwnImageLeavesPlaceholdersOut)
{
    uint32_t crc = 0;
    ASSERT_EQ(GetLauncherImageCrc(nullptr, 0, crc), 0u);
    std::printf("image crc: %u\n", crc);
    const std::string image = ReadOwnImage();
    ASSERT_FALSE(image.empty());
    uint32_t fromData = 1;
    ASSERT_EQ(
        GetLauncherImageCrc(reinterpret_cast<const uint8_t*>(image.data()), image.size(), fromData),
        0u);
    EXPECT_EQ(fromData, crc);

    // Filling a placeholder's value field does not change the CRC; changing other bytes does.
    std::string filled = image;
    const int64_t at = FindLastOccurrence(reinterpret_cast<const uint8_t*>(filled.data()),
                                          filled.size(), "SERVER_URL_HERE:");
    ASSERT_GT(at, 0);
    filled.replace(static_cast<size_t>(at) + 17, 9, "http://x/");
    uint32_t filledCrc = 0;
    GetLauncherImageCrc(reinterpret_cast<const uint8_t*>(filled.data()), filled.size(), filledCrc);
    EXPECT_EQ(filledCrc, crc);
    filled[static_cast<size_t>(at) - 1] ^= 1;
    GetLauncherImageCrc(reinterpret_cast<const uint8_t*>(filled.data()), filled.size(), filledCrc);
    EXPECT_NE(filledCrc, crc);
}

} // namespace
