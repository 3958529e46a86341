/*
 * Fixes the exact texts built for the pipe, the log and the uninstall entry, and the parsers that
 * cut values out of such texts. UninstallString and CutDesktopLinkPath belong together: the first
 * puts the desktop link in the second pair of quotes, the second finds it by counting quotes.
 * Input that does not fit gives 0, false or empty strings.
 */
#include "assistant/assistant_texts.h"
#include "wire/wire.h"

#include <gtest/gtest.h>

TEST(AssistantWireTexts, PipeAndLogNamesFollowTheModuleFileName)
{
    EXPECT_EQ(AssistantPipeName(u"C:\\Temp\\Kelvash.exe"), u"\\\\.\\pipe\\launcher_Kelvash.exe");
    EXPECT_EQ(AssistantPipeName(u"C:\\Temp\\Kel12.exe"), u"\\\\.\\pipe\\launcher_Kel12.exe");
    // Without a folder in front the name part stays empty, and a backslash as the very first
    // character counts as no folder.
    EXPECT_EQ(AssistantPipeName(u"Kelvash.exe"), u"\\\\.\\pipe\\launcher_");
    EXPECT_EQ(AssistantPipeName(u"\\Kelvash.exe"), u"\\\\.\\pipe\\launcher_");
    EXPECT_EQ(AssistantLogPath(u"C:\\Temp\\Kelvash.exe"), u"C:\\Temp\\Kelvash.exe.log");
}

TEST(AssistantWireTexts, WindowArgumentTakesLeadingDigits)
{
    struct Row {
        const char16_t* arg;
        int64_t value;
    };
    // Reading stops at the first other character, and a leading space already gives 0. The largest
    // 32-bit value is kept whole, while 99999999999 gives 0 and not its low bits.
    const Row rows[] = {
        {u"123456", 123456},
        {u"42abc", 42},
        {u"abc", 0},
        {u"", 0},
        {u"-5000", -5000}, // "%d" of a handle above 0x7FFFFFFF
        {u"4294967295", 4294967295LL},
        {u"99999999999", 0},
        {u" 12", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(ParseWindowArgument(row.arg), row.value);
}

TEST(AssistantWireTexts, UninstallEntryTexts)
{
    EXPECT_EQ(UninstallKeyName(u"Kelvash Online", 0), u"Kelvash Online 0");
    EXPECT_EQ(UninstallKeyPath(u"Kelvash Online 1"),
              u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kelvash Online 1");
    EXPECT_EQ(UninstallDisplayName(u"Kelvash Online", 0), u"Kelvash Online");
    // The number shown is the slot plus one, and slot 0 shows none.
    EXPECT_EQ(UninstallDisplayName(u"Kelvash Online", 1), u"Kelvash Online (2)");
    EXPECT_EQ(UninstallString(u"D:\\G\\Launcher.exe", u"C:\\U\\Desktop\\Game.lnk"),
              u"\"D:\\G\\Launcher.exe\" /uninstall \"C:\\U\\Desktop\\Game.lnk\"");
    EXPECT_EQ(DisplayIconValue(u"D:\\G\\Launcher.exe"), u"\"D:\\G\\Launcher.exe\",0");
}

TEST(AssistantWireTexts, DesktopLinkIsBetweenThirdAndFourthQuote)
{
    std::u16string link;
    ASSERT_TRUE(CutDesktopLinkPath(
        u"\"D:\\G\\Launcher.exe\" /uninstall \"C:\\Users\\Name\\Desktop\\Client.lnk\"", link));
    EXPECT_EQ(link, u"C:\\Users\\Name\\Desktop\\Client.lnk");
    EXPECT_EQ(DirectoryPart(link), u"C:\\Users\\Name\\Desktop");
    // The third quote is there but the fourth is missing, so no link is cut.
    EXPECT_FALSE(CutDesktopLinkPath(u"\"D:\\G\\Launcher.exe\" /uninstall \"x", link));
    EXPECT_FALSE(CutDesktopLinkPath(u"", link));
}

TEST(AssistantWireTexts, RenameValuesAreCutFromQuotes)
{
    auto v =
        ParseRenameValues(u"\"D:\\New\" \"Old\" \"Old Game\" \"SOFTWARE\\Old\" \"Old Icon\" 17");
    EXPECT_EQ(v[0], u"D:\\New");
    EXPECT_EQ(v[1], u"Old");
    EXPECT_EQ(v[2], u"Old Game");
    EXPECT_EQ(v[3], u"SOFTWARE\\Old");
    EXPECT_EQ(v[4], u"Old Icon");

    // An empty pair of quotes still takes its position, and the unterminated fourth value is
    // dropped, not returned in part.
    auto partial = ParseRenameValues(u"\"D:\\New\" \"Old\" \"\" \"unterminated");
    EXPECT_EQ(partial[0], u"D:\\New");
    EXPECT_EQ(partial[2], u"");
    EXPECT_EQ(partial[3], u"");
    EXPECT_EQ(partial[4], u"");
}

TEST(AssistantWireTexts, Utf8ConversionOfLogText)
{
    EXPECT_EQ(Utf16ToUtf8(u"a\u00e9\u4e2d"), "a\xc3\xa9\xe4\xb8\xad");
    // In UTF-16 this character is a surrogate pair; the halves must be joined before encoding to
    // give these four bytes.
    EXPECT_EQ(Utf16ToUtf8(u"\U0001F600"), "\xf0\x9f\x98\x80");
}
