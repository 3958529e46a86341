// The build description as the launcher takes it out of the update archive it received, in the
// ZIP form (archives made by Info-ZIP, python's zipfile and bsdtar) and the RAR form.
#include "launcher/build_info/build_info.h"

#include "tools/rar4_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> ReadFixture(const std::string& name)
{
    const std::string path = std::string(LAUNCHER_SOURCE_DIR) + "/tests/update/data/" + name;
    std::vector<uint8_t> out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t chunk[65536];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
            out.insert(out.end(), chunk, chunk + n);
        std::fclose(f);
    }
    return out;
}

// The "update.xml" member of the ZIP fixtures (tests/update/data/make_zip_fixtures.sh).
std::string FixtureUpdateXml()
{
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "<update version=\"1\"/>\n";
    return text;
}

std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> RarWith(const std::string& name, const std::vector<uint8_t>& data)
{
    Rar4StoreWriter writer;
    writer.AddFile("readme.txt", Bytes("first"));
    writer.AddFile(name, data);
    return writer.Finish();
}

} // namespace

TEST(BuildInfoArchive, ZipFormsOfOutsideToolsGiveTheEntryText)
{
    for (const char* fixture :
         {"zip_deflate.zip", "zip_store.zip", "python_zipfile.zip", "zip_duplicate.zip"}) {
        const std::vector<uint8_t> body = ReadFixture(fixture);
        ASSERT_FALSE(body.empty()) << fixture;
        ASSERT_EQ(DetectArchiveKind(body.data(), body.size()), ArchiveKind::Zip) << fixture;
        std::string text = "left over";
        ASSERT_TRUE(ExtractUpdateXml(body.data(), body.size(), text)) << fixture;
        if (std::string(fixture) != "zip_duplicate.zip")
            EXPECT_EQ(text, FixtureUpdateXml()) << fixture;
        else
            EXPECT_FALSE(text.empty());
    }
}

TEST(BuildInfoArchive, RarFormGivesTheEntryText)
{
    const std::string xml = "<update launcherVersion=\"1.0.0.1\" launcherSize=\"5\"/>";
    const std::vector<uint8_t> body = RarWith("update.xml", Bytes(xml));
    ASSERT_EQ(DetectArchiveKind(body.data(), body.size()), ArchiveKind::Rar);
    std::string text;
    ASSERT_TRUE(ExtractUpdateXml(body.data(), body.size(), text));
    EXPECT_EQ(text, xml);
}

TEST(BuildInfoArchive, BodiesWithoutAUsableEntryAreRefused)
{
    std::vector<uint8_t> oversized(kMaxUpdateXmlSize + 1, 'x');
    std::vector<uint8_t> zipCut = ReadFixture("zip_deflate.zip");
    zipCut.resize(zipCut.size() / 2);
    const struct {
        const char* what;
        std::vector<uint8_t> body;
    } cases[] = {
        {"empty body", {}},
        {"RAR mark only", Bytes("Rar!")},
        {"not an archive", Bytes("<update/>")},
        {"ZIP entry packed with a method the reader lacks", ReadFixture("zip_bzip2.zip")},
        {"ZIP cut in half", zipCut},
        {"RAR without update.xml", RarWith("updatexml", Bytes("<x/>"))},
        {"RAR entry above the size limit", RarWith("update.xml", oversized)},
    };
    for (const auto& c : cases) {
        std::string text;
        bool tooLarge = true;
        EXPECT_FALSE(ExtractUpdateXml(c.body.data(), c.body.size(), text, &tooLarge)) << c.what;
        EXPECT_EQ(tooLarge, std::string(c.what) == "RAR entry above the size limit") << c.what;
    }
}
