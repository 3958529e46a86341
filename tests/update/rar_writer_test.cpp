#include "update/archive/archive_helper_rar.h"
#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

#include "tools/rar4_writer.h"

#include "archive_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive_test;

namespace {

// The golden archive is made by tools/rar4store.py from the same input (rar_writer_check.sh
// checks that and lists it with bsdtar and lsar), so both writers agree byte for byte.
TEST(RarWriter, MatchesTheBuildToolByteForByte)
{
    Rar4StoreWriter writer;
    ASSERT_TRUE(writer.AddFile("config.xml", Bytes("<config/>\n")));
    ASSERT_TRUE(writer.AddFile("empty.txt", {}));
    ASSERT_TRUE(writer.AddDirectory("theme"));
    ASSERT_TRUE(writer.AddFile("theme/skin.xml", Bytes("<skin/>\n")));
    const std::vector<uint8_t> golden = ReadFileBytes(DataPath("rar4_golden.rar"));
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(writer.Finish(), golden);
}

TEST(RarWriter, BuildToolOutputLoadsIntoTheThemeStore)
{
    const std::vector<uint8_t> golden = ReadFileBytes(DataPath("rar4_golden.rar"));
    ASSERT_FALSE(golden.empty());
    singleton_ptr<CArchiveHelperRar> store;
    ASSERT_TRUE(store->Load(golden.data(), static_cast<uint32_t>(golden.size())));
    EXPECT_EQ(store->FileCount(), 3u);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(store->GetFile("theme\\skin.xml", &data, &size));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "<skin/>\n");
    ASSERT_TRUE(store->GetFile("empty.txt", &data, &size));
    EXPECT_EQ(size, 0u);
    CArchiveHelperRar::FreeFile(data);
}

TEST(RarWriter, OutputReadsBackThroughTheReader)
{
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i ^ (i >> 8));
    Rar4StoreWriter writer;
    ASSERT_TRUE(writer.AddDirectory("a/b/"));
    ASSERT_TRUE(writer.AddFile("a/b/data.bin", data));
    const std::vector<uint8_t> archive = writer.Finish();
    RarReader reader;
    ASSERT_TRUE(reader.Open(std::make_unique<CSimpleMemReadStream>(
        archive.data(), static_cast<int32_t>(archive.size()))));
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "a\\b\\");
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "a\\b\\data.bin");
    ASSERT_EQ(reader.Output().Size(), data.size());
    EXPECT_EQ(std::vector<uint8_t>(reader.Output().Data(), reader.Output().Data() + data.size()),
              data);
}

TEST(RarWriter, RefusesNamesThatAreNotPlainAscii)
{
    Rar4StoreWriter writer;
    EXPECT_FALSE(writer.AddFile("", Bytes("x")));
    EXPECT_FALSE(writer.AddFile("\\", Bytes("x")));
    EXPECT_FALSE(writer.AddFile("caf\xc3\xa9.txt", Bytes("x")));
    EXPECT_FALSE(writer.AddFile("tab\there", Bytes("x")));
    EXPECT_TRUE(writer.AddFile("plain name.txt", Bytes("x")));
}

} // namespace
