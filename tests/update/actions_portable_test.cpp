/*
 * Feeds fixed inputs to the helpers behind the update actions: the recorded client version and
 * action ids, names and paths, the quoted command line, and the actions read from XML. Tables of
 * cases probe the limits of a rule, while exact strings or bytes pin the formats. Each test builds
 * its data in local variables and shares no state with the others, so their order does not matter.
 * A refusal shows as a false return, and some tests also check what it leaves untouched.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include "update/actions/action_list.h"
#include "update/actions/changes_data.h"
#include "update/actions/command_line.h"
#include "update/actions/confined_path.h"

namespace {

// Lays the numbers out as the tests expect them: four version parts first; recorded action ids,
// where a case has them, follow from index 4.
std::vector<uint32_t> Recorded(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    return {a, b, c, d};
}

TEST(ChangesDataTest, ApplicabilityByVersionRangeAndRecordedId)
{
    struct Case {
        std::vector<uint32_t> numbers;
        // An id of 0 means that the action has none, so it applies even when ids are recorded.
        uint32_t id;
        const char* start;
        const char* end;
        bool applicable;
    } cases[] = {
        {Recorded(1, 2, 0, 5), 0, "1.2", "1.2.0.9", true},
        {Recorded(1, 2, 0, 5), 0, "1.2", "1.2.0.4", false},
        {Recorded(1, 2, 0, 5), 0, "1.2.0.5", "1.2.0.5", true},
        {Recorded(1, 2, 0, 5), 0, "1.2.0.6", "", false},
        {Recorded(1, 9, 0, 0), 0, "1.10", "", false}, // parts compare as numbers
        {Recorded(1, 10, 0, 0), 0, "1.9", "", true},
        {Recorded(0, 0, 0, 7), 0, "5.0", "6.0", true}, // unknown version: every range applies
        {Recorded(2, 0, 0, 0), 0, "", "", true},
        {Recorded(2, 0, 0, 0), 0, "1.x5", "2abc", true}, // leading digits only
        {Recorded(0x80000000u, 0, 0, 1), 0, "1", "", false}, // compared as signed numbers
        {{1, 2, 0, 5, 7}, 7, "", "", false},
        {{1, 2, 0, 5, 7}, 8, "", "", true},
        {{1, 2, 0, 5, 7}, 0, "", "", true},
        {{0, 0, 0, 0, 3, 9}, 9, "", "", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsActionApplicable(c.numbers, c.id, c.start, c.end), c.applicable)
            << c.start << " .. " << c.end << " id " << c.id;
    }
}

TEST(ChangesDataTest, GoldenBytesAndShortFiles)
{
    std::vector<uint32_t> numbers;
    // The version takes four numbers and the ids 7 and 0x01020304 one each. The second 7 is a
    // duplicate and adds nothing, so six numbers or 24 bytes remain.
    StoreClientVersion(numbers, "1.2.3.4");
    RecordActionId(numbers, 7);
    RecordActionId(numbers, 0x01020304);
    RecordActionId(numbers, 7);
    // The low byte of each number comes first, which is why 0x01020304 ends the data as 4, 3, 2,
    // 1.
    const std::vector<uint8_t> expected = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0,
                                           4, 0, 0, 0, 7, 0, 0, 0, 4, 3, 2, 1};
    EXPECT_EQ(EncodeChanges(numbers), expected);
    EXPECT_EQ(DecodeChanges(expected.data(), expected.size()), numbers);

    const uint8_t eight[] = {5, 0, 0, 0, 6, 0, 0, 0, 9}; // 8 bytes and a stray one
    // All 9 bytes are passed: two whole numbers are read, the ninth byte is dropped and zeros fill
    // the list up to the four version parts.
    EXPECT_EQ(DecodeChanges(eight, sizeof eight), (std::vector<uint32_t>{5, 6, 0, 0}));
    EXPECT_EQ(DecodeChanges(nullptr, 0), (std::vector<uint32_t>{0, 0, 0, 0}));
    // Since 0 stands for an action without an id, it is not recorded and the list keeps its six
    // numbers.
    EXPECT_FALSE(RecordActionId(numbers, 0));
    EXPECT_EQ(numbers.size(), 6u);
}

TEST(ChangesDataTest, VersionTextWithMissingOrOddParts)
{
    // The array starts out unset, so the call itself has to write 0 for parts that the text lacks.
    int32_t parts[4];
    ParseVersionParts("1.2", parts);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{1, 2, 0, 0}));
    ParseVersionParts("", parts);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{0, 0, 0, 0}));
    // A part is read up to its first non-digit: b gives 0 and 7rc gives 7. The fifth part, 9, is
    // left out.
    ParseVersionParts("3.b.7rc.1.9", parts);
    EXPECT_EQ(std::vector<int32_t>(parts, parts + 4), (std::vector<int32_t>{3, 0, 7, 1}));
}

// Either slash may separate parts, but drive letters, colons, leading or doubled separators and
// control characters are refused. A plain . part passes, while .. is refused even in x\.., which
// would not leave the folder.
TEST(ConfinedPathTest, OnlyRelativeNamesInsideTheFolder)
{
    struct Case {
        const char16_t* name;
        // Lets a name end in one separator and so mean a folder; two at the end are still refused.
        bool folderAllowed;
        bool ok;
    } cases[] = {
        {u"bin\\game.dll", false, true},
        {u"bin/game.dll", false, true},
        {u"a.txt", false, true},
        {u"bin\\", true, true},
        {u"bin\\", false, false},
        {u"..\\x", false, false},
        {u"a\\..\\..\\x", false, false},
        {u"C:\\x", false, false},
        {u"C:x", false, false},
        {u"a:b", false, false},
        {u"\\x", false, false},
        {u"/x", false, false},
        {u"\\\\server\\share\\x", false, false},
        {u"a\\\\b", false, false},
        {u"", false, false},
        {u"\\", true, false},
        {u".. \\x", false, false},
        {u"...\\x", false, false},
        {u"a\\. \\b", false, false},
        {u"a\\.\\b", false, true},
        {u"a\x0001b", false, false},
        {u"a|b", false, false},
        {u"..", true, false},
        {u"x\\..", false, false},
        {u"tool\\.. \\x.exe", false, false},
        {u"tool\\...\\x.exe", false, false},
        {u"a/b/", true, true},
        {u"a\\b\\\\", true, false},
    };
    for (const Case& c : cases) {
        // The names hold only ASCII, so narrowing each unit to a char keeps the failure message
        // readable.
        EXPECT_EQ(IsConfinedRelativePath(c.name, c.folderAllowed), c.ok)
            << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name));
    }
    EXPECT_TRUE(IsSinglePathComponent(u"New Game"));
    EXPECT_FALSE(IsSinglePathComponent(u"a\\b"));
    EXPECT_FALSE(IsSinglePathComponent(u".."));
    // Stricter than the path rule above, which accepts a dot as one part among others.
    EXPECT_FALSE(IsSinglePathComponent(u"."));
    EXPECT_FALSE(IsSinglePathComponent(u""));
}

TEST(ConfinedPathTest, Utf8IsConvertedExactlyOrRefused)
{
    std::u16string out;
    // C3 A9 becomes the single unit 00E9; F0 9F 98 80 lies above FFFF and becomes the surrogate
    // pair D83D DE00.
    ASSERT_TRUE(Utf8ToUtf16Strict("caf\xC3\xA9 \xF0\x9F\x98\x80", out));
    EXPECT_EQ(out, u"caf\u00E9 \U0001F600");
    EXPECT_FALSE(Utf8ToUtf16Strict("\xC0\xAE\xC0\xAE", out)); // overlong ".."
    EXPECT_FALSE(Utf8ToUtf16Strict("\xE0\x80", out)); // cut short
    EXPECT_FALSE(Utf8ToUtf16Strict("\xED\xA0\x80", out)); // surrogate
    EXPECT_FALSE(Utf8ToUtf16Strict("\xFF", out));
}

TEST(CommandLineTest, QuotesLikeTheArgumentSplitterExpects)
{
    std::u16string line;
    EXPECT_TRUE(AppendQuotedArgument(line, u"C:\\Games\\"));
    // The last backslash is doubled, because a single one would escape the closing quote and the
    // argument would run on into the next.
    EXPECT_EQ(line, u"\"C:\\Games\\\\\"");
    line.clear();
    EXPECT_TRUE(AppendQuotedArgument(line, u""));
    EXPECT_EQ(line, u"\"\"");
    // Quotes and line breaks are refused, not escaped, and the line keeps what it held before the
    // call.
    EXPECT_FALSE(AppendQuotedArgument(line, u"a\" b"));
    EXPECT_FALSE(AppendQuotedArgument(line, u"a\nb"));
    EXPECT_EQ(line, u"\"\"");
}

TEST(CommandLineTest, SetLongNameArgumentOrderAndNoShortLimit)
{
    SetLongNameArguments a;
    a.folder = u"C:\\Games\\My Old Game";
    a.newFolder = u"C:\\Games\\My New Game";
    a.oldShortName = u"oldgame";
    a.oldLongName = u"Old Game";
    a.oldRegPath = u"";
    a.oldIconName = u"icon.ico";
    a.id = 42;
    std::u16string line;
    ASSERT_TRUE(BuildSetLongNameCommandLine(u"C:\\Temp\\RNM1.exe", a, line));
    EXPECT_EQ(line, u"\"C:\\Temp\\RNM1.exe\" /setlongname \"C:\\Games\\My Old Game\" "
                    u"\"C:\\Games\\My New Game\" \"oldgame\" \"Old Game\" \"\" \"icon.ico\" 42");
    // The folder has 403 characters, so the line has to grow past the usual Windows path length
    // without being cut.
    a.folder = u"C:\\" + std::u16string(400, u'x');
    EXPECT_TRUE(BuildSetLongNameCommandLine(u"C:\\Temp\\RNM1.exe", a, line));
    EXPECT_GT(line.size(), 262u);
    // Windows takes at most 32767 characters in a command line, so this one must fail as a whole.
    a.folder = std::u16string(40000, u'x');
    EXPECT_FALSE(BuildSetLongNameCommandLine(u"C:\\Temp\\RNM1.exe", a, line));
    // Passed through, the quote would end the folder argument early and make /evil an argument of
    // its own.
    a.folder = u"C:\\x\" /evil \"";
    EXPECT_FALSE(BuildSetLongNameCommandLine(u"C:\\Temp\\RNM1.exe", a, line));
}

TEST(ActionListTest, ReadsActionsInDocumentOrderAndValidatesSetLongName)
{
    tinyxml2::XMLDocument doc;
    // Of the three RENAME elements in the first ACTIONS block the nameless one is dropped, which
    // leaves ids 3 and 5. The second block is not read, so id 99 must not turn up.
    ASSERT_EQ(doc.Parse("<UPDATE><ACTIONS>"
                        "<RENAME id='3' name='bin\\old.dll'/>"
                        "<SETSTR id='4' cmd='-i s/a/b/ x.ini' verStart='1.0'/>"
                        "<RENAME name=''/>"
                        "<RENAME id='5' name='data\\' toname='x' verEnd='2'/>"
                        "<SETSTR cmd=''/>"
                        "<SETLONGNAME id='9' oldlongname='Old Game' newlongname='New Game' "
                        "oldshortname='og' newshortname='ng'/>"
                        "</ACTIONS><ACTIONS><RENAME id='99' name='ignored'/></ACTIONS></UPDATE>"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* root = doc.RootElement();
    auto renames = ReadRenameActions(FindActions(root));
    ASSERT_EQ(renames.size(), 2u);
    EXPECT_EQ(renames[0].id, 3u);
    EXPECT_EQ(renames[0].name, "bin\\old.dll");
    EXPECT_EQ(renames[1].toname, "x");
    EXPECT_EQ(renames[1].verEnd, "2");
    auto setstr = ReadSetStrActions(FindActions(root));
    ASSERT_EQ(setstr.size(), 1u);
    EXPECT_EQ(setstr[0].cmd, "-i s/a/b/ x.ini");
    SetLongNameInfo info;
    ASSERT_TRUE(ReadSetLongName(root, info));
    EXPECT_EQ(info.id, 9u);
    EXPECT_EQ(info.newlongname, "New Game");

    // Equal short names are accepted only when an old registry path is given too: s to s fails
    // without oldregpath and passes with it.
    struct Case {
        const char* xml;
        bool valid;
    } cases[] = {
        {"<U><ACTIONS><SETLONGNAME oldlongname='a' newlongname='b' oldshortname='s' "
         "newshortname='s'/></ACTIONS></U>",
         false},
        {"<U><ACTIONS><SETLONGNAME oldlongname='a' newlongname='b' oldshortname='s' "
         "newshortname='s' oldregpath='SOFTWARE\\X'/></ACTIONS></U>",
         true},
        {"<U><ACTIONS><SETLONGNAME oldlongname='' newlongname='b' oldshortname='s' "
         "newshortname='t'/></ACTIONS></U>",
         false},
        {"<U><ACTIONS><SETLONGNAME newlongname='b' oldshortname='s' "
         "newshortname='t'/></ACTIONS></U>",
         false},
        {"<U><ACTIONS/></U>", false},
        {"<U/>", false},
    };
    for (const Case& c : cases) {
        tinyxml2::XMLDocument d;
        ASSERT_EQ(d.Parse(c.xml), tinyxml2::XML_SUCCESS);
        SetLongNameInfo i;
        EXPECT_EQ(ReadSetLongName(d.RootElement(), i), c.valid) << c.xml;
    }
}

TEST(ActionListTest, LongNameReplacementKeepsTheRestOfTheName)
{
    std::u16string out;
    // The search ignores case and finds the old name at index 3; the text before and after it
    // stays as it was.
    ASSERT_TRUE(ReplaceLongName(u"My Old Game Beta", u"old game", u"New Game", out));
    EXPECT_EQ(out, u"My New Game Beta");
    EXPECT_FALSE(ReplaceLongName(u"Something", u"old game", u"New Game", out));
    ASSERT_TRUE(ReplaceLongName(u"OLD GAME", u"old game", u"New", out));
    EXPECT_EQ(out, u"New");
}

} // namespace
