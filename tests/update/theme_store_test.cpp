#include "update/archive/archive_helper_rar.h"

#include "tools/rar4_writer.h"

#include "archive_test_util.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace archive_test;

namespace {

using Store = singleton_ptr<CArchiveHelperRar>;

std::vector<uint8_t> ThemeArchive()
{
    Rar4StoreWriter writer;
    writer.AddFile("config.xml", Bytes("<config/>"));
    writer.AddDirectory("theme");
    writer.AddFile("theme\\config.xml", Bytes("<theme-config/>"));
    writer.AddFile("theme\\skin.xml", Bytes("<skin/>"));
    writer.AddFile("theme\\empty.png", {});
    writer.AddFile("dup.txt", Bytes("first"));
    writer.AddFile("dup.txt", Bytes("second"));
    return writer.Finish();
}

std::string Get(const Store& store, const std::string& path, bool* found = nullptr)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const bool ok = store->GetFile(path, &data, &size);
    if (found != nullptr)
        *found = ok;
    std::string out = ok ? std::string(reinterpret_cast<char*>(data), size) : std::string();
    CArchiveHelperRar::FreeFile(data);
    return out;
}

class ThemeStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        archive = ThemeArchive();
        ASSERT_TRUE(store->Load(archive.data(), static_cast<uint32_t>(archive.size())));
    }

    std::vector<uint8_t> archive;
    Store store;
};

TEST_F(ThemeStore, PathsAreNormalisedBeforeTheLookup)
{
    struct Case {
        const char* path;
        bool found;
        const char* content;
    };
    const Case cases[] = {
        {"config.xml", true, "<config/>"},
        {"theme\\..\\config.xml", true, "<config/>"},
        {"\\config.xml", true, "<config/>"},
        {"..\\config.xml", true, "<config/>"},
        {"theme\\skin.xml", true, "<skin/>"},
        {"theme\\x\\..\\skin.xml", true, "<skin/>"},
        {"\\theme\\config.xml", true, "<theme-config/>"},
        {"theme/config.xml", false, ""}, // "/" is no separator
        {"Theme\\skin.xml", false, ""}, // exact case
        {"theme\\", false, ""}, // folders are not files
        {"theme", false, ""},
        {"\\\\config.xml", false, ""}, // only one leading "\" goes
        {"theme\\.\\skin.xml", false, ""}, // "." is kept as a component
        {"", false, ""},
    };
    for (const Case& c : cases) {
        bool found = false;
        const std::string content = Get(store, c.path, &found);
        EXPECT_EQ(found, c.found) << c.path;
        EXPECT_EQ(content, c.content) << c.path;
    }
}

TEST_F(ThemeStore, LaterDuplicateWinsAndEmptyEntriesAreValidBlocks)
{
    EXPECT_EQ(Get(store, "dup.txt"), "second");
    uint8_t* data = nullptr;
    uint32_t size = 77;
    ASSERT_TRUE(store->GetFile("theme\\empty.png", &data, &size));
    EXPECT_NE(data, nullptr);
    EXPECT_EQ(size, 0u);
    CArchiveHelperRar::FreeFile(data);
    EXPECT_EQ(store->FileCount(), 5u);
}

TEST_F(ThemeStore, GetFileReplacesTheCallersBlockAndLeavesItOnMiss)
{
    uint8_t* data = nullptr;
    uint32_t size = 0;
    ASSERT_TRUE(store->GetFile("config.xml", &data, &size));
    uint8_t* first = data;
    ASSERT_TRUE(store->GetFile("theme\\skin.xml", &data, &size)); // releases the first block
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "<skin/>");
    uint8_t* second = data;
    size = 1234;
    EXPECT_FALSE(store->GetFile("missing.xml", &data, &size));
    EXPECT_EQ(data, second);
    EXPECT_EQ(size, 1234u);
    EXPECT_TRUE(store->GetFile("config.xml", &data, nullptr)); // the size output is optional
    CArchiveHelperRar::FreeFile(data);
    (void)first;
    EXPECT_FALSE(store->GetFile("config.xml", nullptr, &size));
}

TEST_F(ThemeStore, OverlongPathsAreNotFound)
{
    std::string path(1024 - std::string("config.xml").size(), '\\');
    path += "config.xml";
    bool found = true;
    Get(store, path, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(CArchiveHelperRar::NormalisePath(std::string(1023, 'a')), std::string(1023, 'a'));
}

TEST_F(ThemeStore, FailedLoadsKeepWhatTheyCould)
{
    // Empty input leaves the files alone.
    EXPECT_FALSE(store->Load(nullptr, 10));
    EXPECT_FALSE(store->Load(archive.data(), 0));
    EXPECT_EQ(Get(store, "config.xml"), "<config/>");

    // A damaged entry ends the load; the entries before it stay, the old ones are gone.
    Rar4StoreWriter writer;
    writer.AddFile("good.txt", Bytes("good"));
    Rar4StoreWriter::EntryOptions bad;
    bad.declaredCrc = 1;
    writer.AddFile("bad.txt", Bytes("bad"), bad);
    writer.AddFile("later.txt", Bytes("later"));
    const std::vector<uint8_t> damaged = writer.Finish();
    EXPECT_FALSE(store->Load(damaged.data(), static_cast<uint32_t>(damaged.size())));
    EXPECT_EQ(Get(store, "good.txt"), "good");
    bool found = true;
    Get(store, "later.txt", &found);
    EXPECT_FALSE(found);
    Get(store, "config.xml", &found);
    EXPECT_FALSE(found);

    // Something that is no archive at all leaves the map empty.
    const std::vector<uint8_t> junk = Bytes("not an archive");
    EXPECT_FALSE(store->Load(junk.data(), static_cast<uint32_t>(junk.size())));
    EXPECT_EQ(store->FileCount(), 0u);
}

TEST(ThemeStoreHolders, TheInstanceLivesWhileAHolderExists)
{
    const std::vector<uint8_t> archive = ThemeArchive();
    {
        Store first;
        ASSERT_TRUE(first->Load(archive.data(), static_cast<uint32_t>(archive.size())));
        {
            Store second;
            EXPECT_EQ(second.get(), first.get());
            EXPECT_EQ(Store::HolderCount(), 2);
            EXPECT_EQ(Get(second, "config.xml"), "<config/>");
        }
        EXPECT_EQ(Store::HolderCount(), 1);
        EXPECT_EQ(Get(first, "config.xml"), "<config/>");
    }
    EXPECT_EQ(Store::HolderCount(), 0);
    Store fresh;
    EXPECT_EQ(fresh->FileCount(), 0u);
}

} // namespace
