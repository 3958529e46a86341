/*
 * Parses small XML descriptions and checks what the build description reader makes of them: maps
 * of packs and files, application lists, increments and ignore rules. Most tests go through the
 * fixture's Read, which parses into doc, clears description and fills it according to options.
 * Options are not reset between two reads of one test, so a later read builds on earlier settings.
 * The reader for the previous description works on the same document but fills only a file map. A
 * bad name is expected to make the whole read fail and leave nothing behind.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <string>
#include <vector>

#include "update/data/build_description.h"

namespace {

class BuildDescriptionTest : public ::testing::Test {
protected:
    // The document stays in the fixture, so a test can hand the same XML to the other reader
    // afterwards. Clearing first keeps results of an earlier read from passing as new ones.
    bool Read(const char* xml)
    {
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
        description.Clear();
        return ReadBuildDescription(doc.RootElement(), options, description);
    }
    tinyxml2::XMLDocument doc;
    BuildDescriptionOptions options;
    BuildDescription description;
};

// The cases sit on both sides of 2147483647 and 4294967295, where a 32-bit result would wrap or be
// cut. Hexadecimal text is accepted, and text without a number gives 0, as does a missing
// attribute.
TEST(BuildDescriptionSizes, SizesAbove2GiBAreReadWhole)
{
    struct Case {
        const char* text;
        int64_t expected;
    };
    const Case cases[] = {
        {"2", 2},
        {"0x10", 16},
        {"2147483647", 2147483647},
        {"2147483648", 2147483648ll},
        {"4294967295", 4294967295ll},
        {"6000000000", 6000000000ll},
        {"-1", -1},
        {"zz", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument doc;
        const std::string xml = std::string("<FILE size=\"") + c.text + "\"/>";
        ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(ParseSizeAttribute(doc.RootElement()), c.expected) << c.text;
    }
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<FILE/>"), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(ParseSizeAttribute(doc.RootElement()), 0);
}

TEST_F(BuildDescriptionTest, PackTypesPlatformsAndAttributes)
{
    // Platform 1 takes 32-bit packs and 2 takes 64-bit ones. A pack without a platform, or with an
    // unknown one such as x86, is stored as 0 and is read here too.
    options.platform = 1;
    ASSERT_TRUE(
        Read("<UPDATE>"
             "<PACK type=\"full\" file=\"Base.PKG\" crc=\"4294967295\" size=\"0x10\"><FILE "
             "file=\"A.bin\" crc=\"1\" size=\"2\"/></PACK>"
             "<PACK type=\"Full\" file=\"other.pkg\"><FILE file=\"o.bin\"/></PACK>"
             "<PACK type=\"full\" platform=\"64\" file=\"x64.pkg\"><FILE file=\"x64.dll\"/></PACK>"
             "<PACK type=\"full\" platform=\"x86\" file=\"any.pkg\" crc=\"\" size=\"zz\"><FILE "
             "file=\"any.dll\"/></PACK>"
             "<PACK type=\"add\" file=\"addon.pkg\"><FILE file=\"addon.bin\"/></PACK>"
             "</UPDATE>"));
    // Looked up with count first, because the [] below would insert an empty entry for a missing
    // pack.
    ASSERT_EQ(description.packs.count(u"Base.PKG"), 1u);
    const PackInfo& base = description.packs[u"Base.PKG"];
    EXPECT_EQ(base.type, ptFull);
    // The largest 32-bit value, which a signed conversion could not hold.
    EXPECT_EQ(base.crc, 4294967295u);
    EXPECT_EQ(base.size, 16);
    // Types are compared with their case, so Full is not full.
    EXPECT_EQ(description.packs[u"other.pkg"].type, ptOther); // in the map, files unchecked
    EXPECT_EQ(description.files.count(u"o.bin"), 0u);
    EXPECT_EQ(description.packs.count(u"x64.pkg"), 0u); // skipped on 32-bit
    EXPECT_EQ(description.packs[u"any.pkg"].platform, 0);
    EXPECT_EQ(description.packs[u"any.pkg"].size, 0);
    EXPECT_EQ(description.packs.count(u"addon.pkg"), 0u); // not in the add set
    ASSERT_EQ(description.files.count(u"a.bin"), 1u); // A-Z lower-cased
    EXPECT_EQ(description.files[u"a.bin"].packFile, u"Base.PKG");

    options.platform = 2;
    options.addSet = {u"addon.pkg"};
    ASSERT_TRUE(
        Read("<UPDATE><PACK type=\"full\" platform=\"64\" file=\"x64.pkg\"><FILE "
             "file=\"x64.dll\"/></PACK>"
             "<PACK type=\"add\" file=\"addon.pkg\"><FILE file=\"addon.bin\"/></PACK></UPDATE>"));
    EXPECT_EQ(description.files.count(u"x64.dll"), 1u);
    EXPECT_EQ(description.files.count(u"addon.bin"), 1u);
    // Platform 2 and the add set are still in force from the read before.
    options.addPackageMode = true; // only add packs contribute files
    ASSERT_TRUE(
        Read("<UPDATE><PACK type=\"full\" file=\"b.pkg\"><FILE file=\"b\"/></PACK>"
             "<PACK type=\"add\" file=\"addon.pkg\"><FILE file=\"addon.bin\"/></PACK></UPDATE>"));
    EXPECT_EQ(description.files.count(u"b"), 0u);
    EXPECT_EQ(description.files.count(u"addon.bin"), 1u);
}

TEST_F(BuildDescriptionTest, FileSiblingsLastOneWinsAndNonAsciiKeepsCase)
{
    ASSERT_TRUE(Read(
        "<U><PACK type=\"full\" file=\"one.pkg\"><FILE file=\"Data\\A.bin\" crc=\"1\"/>"
        "<INFO lang=\"en\"/><FILE file=\"\xC3\x84.txt\"/></PACK>"
        "<PACK type=\"full\" file=\"two.pkg\"><FILE file=\"data\\a.bin\" crc=\"2\"/></PACK></U>"));
    // Data\A.bin and data\a.bin share one key, so the later pack replaces the entry of the earlier
    // one, CRC included.
    ASSERT_EQ(description.files.count(u"data\\a.bin"), 1u);
    EXPECT_EQ(description.files[u"data\\a.bin"].packFile, u"two.pkg");
    EXPECT_EQ(description.files[u"data\\a.bin"].crc, 2u);
    EXPECT_EQ(description.files.count(u""), 1u); // the INFO after FILE reads as a file record
    EXPECT_EQ(description.files.count(u"\u00C4.txt"), 1u); // only A-Z are lower-cased
}

TEST_F(BuildDescriptionTest, ApplicationsAndIncrements)
{
    options.language = "en";
    // Only tool.pkg has an INFO for en and becomes an extra application. The pack nolang.pkg
    // offers just fr: its file is still listed, but without a program.
    ASSERT_TRUE(Read(
        "<U>"
        "<PACK type=\"ext\" file=\"tool.pkg\">"
        "<INFO lang=\"de\"><NAME>Werkzeug</NAME></INFO>"
        "<INFO lang=\"en\" sel=\"false\"><NAME>Tool</NAME><EXEC>tool\\tool.exe</EXEC>"
        "<CMDL>-x</CMDL><HELP>line1\\nline2</HELP></INFO>"
        "<FILE file=\"tool\\tool.exe\"/></PACK>"
        "<PACK type=\"ext\" file=\"nolang.pkg\"><INFO lang=\"fr\"/><FILE file=\"n.exe\"/></PACK>"
        "<PACK type=\"int\" file=\"int.pkg\"><INFO lang=\"en\"><NAME>Editor</NAME>"
        "<EXEC>ed.exe</EXEC></INFO><FILE file=\"ed.exe\"/></PACK>"
        "<PACK type=\"increment\" file=\"inc.pkg\" size=\"40\"><FILE file=\"Game.dat\"/></PACK>"
        "</U>"));
    ASSERT_EQ(description.extApps.size(), 1u);
    const ExtAppInfo& tool = description.extApps[0];
    EXPECT_EQ(tool.name, u"Tool");
    EXPECT_EQ(tool.exec, u"tool\\tool.exe");
    EXPECT_EQ(tool.cmdl, u"-x");
    // The XML holds a backslash and the letter n, two characters that are turned into one line
    // break.
    EXPECT_EQ(tool.help, u"line1\nline2");
    EXPECT_FALSE(tool.sel);
    EXPECT_EQ(description.files[u"tool\\tool.exe"].appProgram, u"tool\\tool.exe");
    EXPECT_EQ(description.files[u"n.exe"].appProgram, u""); // no INFO for the language
    ASSERT_EQ(description.intApps.size(), 1u);
    EXPECT_EQ(description.intApps[0].name, u"Editor");
    ASSERT_EQ(description.increments.size(), 1u);
    // The increment keeps its own set of file names, lower-cased like the keys of the file map.
    EXPECT_EQ(description.increments[0].files, std::set<std::u16string>{u"game.dat"});
    EXPECT_EQ(description.files.count(u"game.dat"), 0u); // increment files go nowhere else
}

TEST_F(BuildDescriptionTest, IgnoreRules)
{
    ASSERT_TRUE(Read("<U><IGNORE><FILE file=\"*\\Settings.ini\"/><FILE file=\"*\\*.cfg\"/>"
                     "<FILE file=\"ScreenShots\\\"/><FILE file=\"user.dat\"/><FILE file=\"*\\\"/>"
                     "</IGNORE></U>"));
    EXPECT_EQ(description.ignoredNames, (std::set<std::u16string>{u"settings.ini", u"*.cfg"}));
    EXPECT_EQ(description.ignoredPaths,
              (std::set<std::u16string>{u"screenshots\\", u"user.dat", u"*\\"}));
    // One rule without a name fails the whole read, even after a valid one.
    EXPECT_FALSE(Read("<U><IGNORE><FILE file=\"a\"/><FILE/></IGNORE></U>"));
    EXPECT_FALSE(Read("<U><IGNORE><FILE file=\"\"/></IGNORE></U>"));
}

TEST_F(BuildDescriptionTest, PreviousDescriptionSkipsExtAndIncrement)
{
    options.addSet = {u"a.pkg"};
    // Parsed directly and not through Read, since only the reader for the previous description is
    // under test.
    ASSERT_EQ(
        doc.Parse(
            "<U><PACK type=\"full\" file=\"f\"><FILE file=\"F1\" crc=\"7\" size=\"3\"/></PACK>"
            "<PACK type=\"ext\" file=\"e\"><FILE file=\"e1\"/></PACK>"
            "<PACK type=\"increment\" file=\"i\"><FILE file=\"i1\"/></PACK>"
            "<PACK type=\"int\" file=\"n\"><FILE file=\"n1\"/></PACK>"
            "<PACK type=\"add\" file=\"a.pkg\"><FILE file=\"a1\"/></PACK>"
            "<PACK type=\"add\" file=\"b.pkg\"><FILE file=\"b1\"/></PACK>"
            "<PACK type=\"zzz\" file=\"o\"><FILE file=\"o1\"/></PACK></U>"),
        tinyxml2::XML_SUCCESS);
    FileMap previous;
    ASSERT_TRUE(ReadPreviousBuildDescription(doc.RootElement(), options, previous));
    std::set<std::u16string> names;
    for (const auto& item : previous)
        names.insert(item.first);
    // The full and int packs count, and so does the add pack that is in the add set. The files of
    // ext, increment, unknown and unlisted add packs are left out.
    EXPECT_EQ(names, (std::set<std::u16string>{u"f1", u"n1", u"a1"}));
    EXPECT_EQ(previous[u"f1"].crc, 7u);
    EXPECT_EQ(previous[u"f1"].size, 3);
}

// Names have to hold as they stand on Windows, where NUL or com1.pkg means a device and trailing
// dots and blanks are dropped. The rule is stricter than the one for confined paths, which accepts
// a . part: here a\.\big.bin is refused.
TEST_F(BuildDescriptionTest, NamesOutsideTheFolderOrOfDevicesRefuseTheWholeDescription)
{
    options.platform = 1;
    const char* const kPackNames[] = {
        "..\\Client.pkg", "C:\\Client.pkg", "\\Client.pkg",  "packs\\..\\..\\x.pkg", "NUL",
        "com1.pkg",       "Client.pkg.",    ".\\Client.pkg",
    };
    const char* const kFileNames[] = {
        "..\\secret.txt", "data\\..\\..\\secret.txt",
        "../secret.txt",  "C:\\secret.txt",
        "C:secret.txt",   "\\\\server\\share\\x",
        "\\secret.txt",   ".\\big.bin",
        "a\\.\\big.bin",  "big.bin.",
        "big.bin ",       "COM1",
        "data\\nul.txt",  "LPT1 .",
        "CON\\x",         "a\\\\b",
        "data\\",         "a:stream",
    };
    // A good pack always comes first, so a refusal also has to throw away entries that were read
    // before the bad name was met.
    const auto describe = [](const std::string& pack, const std::string& file,
                             const char* platform) {
        return "<U><PACK type=\"full\" file=\"good.pkg\"><FILE file=\"good.bin\"/></PACK>"
               "<PACK type=\"full\" platform=\"" +
               std::string(platform) + "\" file=\"" + pack + "\"><FILE file=\"" + file +
               "\" crc=\"1\" size=\"1\"/></PACK></U>";
    };
    std::vector<std::string> texts;
    for (const char* name : kPackNames) {
        texts.push_back(describe(name, "a.bin", "32"));
        // Platform 64 does not match the option above, so this pack would be skipped; its names
        // are checked all the same.
        texts.push_back(describe(name, "a.bin", "64")); // a pack of another platform too
    }
    for (const char* name : kFileNames) {
        texts.push_back(describe("bad.pkg", name, "32"));
        texts.push_back(describe("bad.pkg", name, "64"));
    }
    for (const std::string& text : texts) {
        EXPECT_FALSE(Read(text.c_str())) << text;
        EXPECT_TRUE(description.packs.empty()) << text;
        EXPECT_TRUE(description.files.empty()) << text;
        FileMap previous;
        // Read has left the text parsed in doc, and the second reader has to refuse it as well.
        EXPECT_FALSE(ReadPreviousBuildDescription(doc.RootElement(), options, previous)) << text;
        EXPECT_TRUE(previous.empty()) << text;
    }
    // The same layout with plain names is read.
    ASSERT_TRUE(Read(describe("bad.pkg", "a.bin", "32").c_str()));
    EXPECT_EQ(description.files.size(), 2u);
}

TEST_F(BuildDescriptionTest, FileMapsAreKeyedByTheNormalisedName)
{
    // Slashes become backslashes and A-Z are lower-cased before the lookup, so both spellings end
    // at data\sub\game.exe and the second entry, with CRC 2, wins.
    ASSERT_TRUE(Read("<U><PACK type=\"full\" file=\"packs/One.pkg\">"
                     "<FILE file=\"Data/Sub/Game.EXE\" crc=\"1\"/></PACK>"
                     "<PACK type=\"full\" file=\"two.pkg\">"
                     "<FILE file=\"DATA\\sub\\game.exe\" crc=\"2\"/></PACK></U>"));
    ASSERT_EQ(description.files.size(), 1u);
    EXPECT_EQ(description.files[u"data\\sub\\game.exe"].crc, 2u);
    EXPECT_EQ(description.packs.count(u"packs/One.pkg"), 1u); // a pack keeps its server name
}

TEST_F(BuildDescriptionTest, StopFlagEndsReadingSuccessfully)
{
    // The flag is set before reading starts. The IGNORE rule without a name would otherwise fail
    // the read, so success shows that it was not reached.
    std::atomic<bool> stop{true};
    options.stop = &stop;
    ASSERT_TRUE(Read("<U><PACK type=\"full\" file=\"f\"><FILE file=\"a\"/></PACK>"
                     "<IGNORE><FILE/></IGNORE></U>"));
    EXPECT_TRUE(description.packs.empty());
}

TEST(BuildDescriptionHelpers, CrcTextAndHelp)
{
    EXPECT_EQ(ParseCrcText(""), 0u);
    EXPECT_EQ(ParseCrcText(nullptr), 0u);
    EXPECT_EQ(ParseCrcText("abc"), 0u);
    // The value lies above 2147483647, so it has to be read as unsigned.
    EXPECT_EQ(ParseCrcText("3421780262"), 3421780262u);
    EXPECT_EQ(ExpandHelpText(u"a\\nb\\n"), u"a\nb\n");
    // A backslash at the end has no n after it and stays as it is.
    EXPECT_EQ(ExpandHelpText(u"a\\"), u"a\\");
}

} // namespace
