#include "launcher/assistant_link/assistant_link_rules.h"

#include <cstring>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace {

IconRecord Icon(const std::u16string& name, const std::u16string& exec, uint8_t action)
{
    IconRecord icon{};
    SetFieldText(icon.Name, name);
    SetFieldText(icon.Exec, exec);
    icon.Action = action;
    return icon;
}

AppListRecord App(const std::u16string& name, const std::u16string& exec)
{
    AppListRecord app{};
    for (size_t i = 0; i < name.size(); ++i)
        app.Name[i] = name[i];
    for (size_t i = 0; i < exec.size(); ++i)
        app.Exec[i] = exec[i];
    return app;
}

} // namespace

TEST(AssistantRecord, FieldsFromSourcesAndTooLongTextsEmpty)
{
    AssistantRecordSources s;
    s.command = eLauncherCmd_Install;
    s.installFolder = u"C:\\Games\\Kel";
    s.userName = u"HOST\\player";
    s.shortName = std::u16string(33, u'x'); // one more than the field holds with its NUL
    s.fullName = u"Kelvash Online";
    s.iconName = u"Kelvash";
    s.regPath = u"SOFTWARE\\Kel";
    s.helpLink = u"empty";
    s.temp = u"C:\\Games\\Kel\\game.exe";
    s.launcherName = u"Play.exe";
    s.iconPrograms = true;
    s.iconStartMenu = true;
    AssistantCommandRecord r = MakeAssistantRecord(s, 3);
    EXPECT_EQ(r.nCommand, eLauncherCmd_Install);
    EXPECT_EQ(FieldText(r.chInstallFolder), u"C:\\Games\\Kel");
    EXPECT_EQ(FieldText(r.chUserName), u"HOST\\player");
    EXPECT_EQ(FieldText(r.chShortName), u"");
    EXPECT_EQ(FieldText(r.chFullName), u"Kelvash Online");
    EXPECT_EQ(FieldText(r.chLauncherName), u"Play.exe");
    EXPECT_EQ(FieldText(r.chHelpLink), u"empty");
    EXPECT_EQ(FieldText(r.chTemp), u"C:\\Games\\Kel\\game.exe");
    EXPECT_EQ(r.bIconPrograms, 1);
    EXPECT_EQ(r.bIconProgramsFolder, 0);
    EXPECT_EQ(r.bIconStartMenu, 1);
    EXPECT_EQ(r.reserved, 0);
    EXPECT_EQ(r.nIconCount, 3);
    // The bytes on the pipe: little-endian command, UTF-16LE text at its offset.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&r);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[4], 'C');
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[5144], 3);
}

TEST(AssistantRecord, UninstallLinksLoseUserInfoAndAbsentOnesReadEmpty)
{
    EXPECT_EQ(UninstallLinkText(false, u"http://a/", u"x"), u"empty");
    EXPECT_EQ(UninstallLinkText(true, u"http://srv.test/", u"help.html"),
              u"http://srv.test/help.html");
    EXPECT_EQ(UninstallLinkText(true, u"https://user:secret@srv.test:8080/", u"h"),
              u"https://srv.test:8080/h");
    EXPECT_EQ(StripUrlUserInfo(u"http://srv.test/a@b"), u"http://srv.test/a@b");
    EXPECT_EQ(StripUrlUserInfo(u"http://u@srv.test"), u"http://srv.test");
    EXPECT_EQ(StripUrlUserInfo(u"not a url"), u"not a url");
}

TEST(AssistantRecord, IconRecordOrder)
{
    std::vector<IconRecord> changes = {Icon(u"Old", u"old.exe", 0), Icon(u"New", u"new.exe", 1)};
    std::vector<AppListRecord> apps = {App(u"A", u"a.exe"), App(u"", u"ext.exe"),
                                       App(u"B", u"b\\b.exe")};
    std::vector<IconRecord> install =
        BuildIconRecords(changes, apps, IconRecordSet::Install, u"Kelvash", u"Play.exe");
    ASSERT_EQ(install.size(), 5u);
    const char16_t* names[] = {u"B", u"A", u"Old", u"New", u"Kelvash"};
    const char16_t* execs[] = {u"b\\b.exe", u"a.exe", u"old.exe", u"new.exe", u"Play.exe"};
    const uint8_t actions[] = {0, 0, 0, 1, 1};
    for (size_t i = 0; i < install.size(); ++i) {
        EXPECT_EQ(FieldText(install[i].Name), names[i]) << i;
        EXPECT_EQ(FieldText(install[i].Exec), execs[i]) << i;
        EXPECT_EQ(install[i].Action, actions[i]) << i;
    }
    // A rename sends the same records; its applications moved with the folder and get their
    // shortcuts there.
    std::vector<IconRecord> rename =
        BuildIconRecords(changes, apps, IconRecordSet::Rename, u"Kelvash", u"Play.exe");
    ASSERT_EQ(rename.size(), 5u);
    const uint8_t renameActions[] = {1, 1, 0, 1, 1};
    for (size_t i = 0; i < rename.size(); ++i) {
        EXPECT_EQ(FieldText(rename[i].Name), names[i]) << i;
        EXPECT_EQ(rename[i].Action, renameActions[i]) << i;
    }
    // An update sends only the build's changes, and no main shortcut.
    std::vector<IconRecord> update =
        BuildIconRecords(changes, apps, IconRecordSet::BuildChanges, u"Kelvash", u"Play.exe");
    ASSERT_EQ(update.size(), 2u);
    EXPECT_EQ(FieldText(update[0].Name), u"Old");
    EXPECT_EQ(FieldText(update[1].Name), u"New");
}

TEST(AssistantRecord, ProgressStrings)
{
    EXPECT_EQ(AssistantProgressString(eLauncherCmd_Uninstall), 78);
    EXPECT_EQ(AssistantProgressString(eLauncherCmd_IconUpdate), 83);
    EXPECT_EQ(AssistantProgressString(eLauncherCmd_Install), 80);
    EXPECT_EQ(AssistantProgressString(eLauncherCmd_SetLongName), 80);
}

TEST(AssistantRecord, UsableIconRecords)
{
    struct Case {
        const char16_t* name;
        const char16_t* exec;
        bool usable;
    } cases[] = {
        {u"Game", u"game.exe", true},
        {u"Game", u"bin\\game.exe", true},
        {u"Game", u"..\\..\\Windows\\notepad.exe", false},
        {u"Game", u"C:\\Windows\\notepad.exe", false},
        {u"Game", u"\\Windows\\notepad.exe", false},
        {u"Game", u"bin\\\\game.exe", false},
        {u"Game", u"bin\\.\\game.exe", false},
        // Windows trims trailing dots and blanks: these name the parent folder.
        {u"Game", u".. \\.. \\Windows\\notepad.exe", false},
        {u"Game", u"bin\\...\\game.exe", false},
        {u"Game", u"bin\\ \\game.exe", false},
        {u"Game", u"bin\\a\x7F\\game.exe", false},
        {u"Game", u"bin.\\game. ", true},
        {u"Game", u"", false},
        {u"Programs\\Startup\\x", u"game.exe", false},
        {u"..", u"game.exe", false},
        {u"", u"game.exe", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsUsableIconRecord(c.name, c.exec), c.usable)
            << std::string(c.exec, c.exec + std::char_traits<char16_t>::length(c.exec));
}

TEST(CommandLines, QuotingRoundTripsThroughTheArgumentRules)
{
    const char16_t* values[] = {
        u"C:\\Games\\Client", u"C:\\Games\\My Client", u"C:\\Games\\Client\\", u"C:\\a\\\\", u"",
        u"x\\y z\\\\"};
    for (const char16_t* value : values) {
        std::u16string quoted;
        ASSERT_TRUE(QuoteArgument(value, quoted));
        EXPECT_EQ(ReadFirstArgument(quoted + u" rest"), value);
    }
    // The assistant always gets its values quoted, with or without blanks.
    std::u16string quoted;
    ASSERT_TRUE(QuoteArgument(u"C:\\Games\\", quoted));
    EXPECT_EQ(quoted, u"\"C:\\Games\\\\\"");
    EXPECT_FALSE(QuoteArgument(u"C:\\a\" /evil", quoted));
    EXPECT_FALSE(QuoteArgument(u"C:\\a\nb", quoted));
    EXPECT_EQ(ReadFirstArgument(u"  plain next"), u"plain");
    EXPECT_EQ(ReadFirstArgument(u"\"a\\\"b\""), u"a\"b");
}

TEST(CommandLines, TemporaryUninstaller)
{
    std::u16string line;
    ASSERT_TRUE(TemporaryUninstallerCommandLine(u"C:\\Temp\\UNS1A.exe", false, u"",
                                                u"C:\\Games\\Client", line));
    EXPECT_EQ(line, u"\"C:\\Temp\\UNS1A.exe\" /u \"C:\\Games\\Client\"");
    ASSERT_TRUE(TemporaryUninstallerCommandLine(u"C:\\Temp\\UNS1A.exe", true,
                                                u"C:\\Users\\p\\Desktop\\Kel Portable.lnk",
                                                u"D:\\Kel Portable\\", line));
    EXPECT_EQ(line, u"\"C:\\Temp\\UNS1A.exe\" /ug \"C:\\Users\\p\\Desktop\\Kel Portable.lnk\" "
                    u"\"D:\\Kel Portable\\\\\"");
    EXPECT_FALSE(TemporaryUninstallerCommandLine(u"C:\\Temp\\UNS1A.exe", false, u"",
                                                 u"C:\\Games\\\" /evil", line));
    EXPECT_FALSE(
        TemporaryUninstallerCommandLine(u"C:\\Temp\\UNS1A.exe", true, u"a\"b", u"C:\\Games", line));
}

TEST(SetLongName, ArgumentValues)
{
    SetLongNameValues v = ParseSetLongNameValues(
        u"\"C:\\Games\\New Name\" \"old\" \"Old Long\" \"SOFTWARE\\Old\" \"Old Icon\" 42");
    EXPECT_EQ(v.newFolder, u"C:\\Games\\New Name");
    EXPECT_EQ(v.oldShortName, u"old");
    EXPECT_EQ(v.oldLongName, u"Old Long");
    EXPECT_EQ(v.actionId, 42u);
    EXPECT_EQ(ParseSetLongNameValues(u"\"C:\\N\" \"o\" \"O\" \"R\" \"I\" 0").actionId, 0u);
    EXPECT_EQ(ParseSetLongNameValues(u"\"C:\\N\" \"o\" \"O\" \"R\" \"I\" 7x").actionId, 7u);
    EXPECT_EQ(ParseSetLongNameValues(u"\"C:\\N\" \"o\" \"O\" \"R\" \"I\" 99999999999").actionId,
              0u);
    SetLongNameValues missing = ParseSetLongNameValues(u"\"C:\\N\" \"o");
    EXPECT_EQ(missing.newFolder, u"C:\\N");
    EXPECT_EQ(missing.oldShortName, u"");
    EXPECT_EQ(missing.actionId, 0u);
}

TEST(SetLongName, NewFolderRules)
{
    EXPECT_TRUE(IsAcceptableNewFolder(u"C:\\Games\\New"));
    EXPECT_TRUE(IsAcceptableNewFolder(u"d:\\Games\\New\\"));
    std::u16string longest = u"C:\\" + std::u16string(256, u'a');
    EXPECT_EQ(longest.size(), 259u);
    EXPECT_TRUE(IsAcceptableNewFolder(longest));
    EXPECT_FALSE(IsAcceptableNewFolder(longest + u"a"));
    const char16_t* refused[] = {u"",
                                 u"Games\\New",
                                 u"\\\\server\\share\\x",
                                 u"C:\\Games\\..\\Windows",
                                 u"C:\\Games\\.\\x",
                                 u"C:\\Games\\.. ",
                                 u"C:\\Games\\...\\Windows",
                                 u"C:\\Games\\ \\x",
                                 u"C:\\Games\\a\x7F",
                                 u"C:\\Games\\\\x",
                                 u"C:\\Games\\a\"b",
                                 u"C:\\Games\\a:b",
                                 u"C:\\"};
    for (const char16_t* folder : refused)
        EXPECT_FALSE(IsAcceptableNewFolder(folder));
}

TEST(SetLongName, RelaunchCommandLine)
{
    std::u16string line;
    ASSERT_TRUE(RelaunchCommandLine(u"C:\\Games\\New Name", u"Launcher.exe", line));
    EXPECT_EQ(line, u"\"C:\\Games\\New Name\\Launcher.exe\" /skiptest");
    ASSERT_TRUE(RelaunchCommandLine(u"C:\\Games\\New Name", u"Play.exe", line));
    EXPECT_EQ(line, u"\"C:\\Games\\New Name\\Play.exe\" /skiptest");
    EXPECT_FALSE(RelaunchCommandLine(u"", u"Launcher.exe", line));
}

TEST(PortableNames, FirstFreeIndex)
{
    EXPECT_EQ(ChoosePortableIndex([](int) { return false; }), 0);
    EXPECT_EQ(ChoosePortableIndex([](int k) { return k < 2; }), 2);
    EXPECT_EQ(ChoosePortableIndex([](int) { return true; }), -1);
    int calls = 0;
    ChoosePortableIndex([&](int) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 100);
}

TEST(AssistantEnd, ExitCodeDecidesAndContradictingMessagesAreRefused)
{
    // The assistant's own result: its message and its exit code agree.
    AssistantEndVerdict ok = DecideAssistantEnd(true, {0}, 0);
    EXPECT_TRUE(ok.connected);
    EXPECT_EQ(ok.result, 0);
    EXPECT_TRUE(ok.reported);
    EXPECT_TRUE(ok.refusedClaims.empty());
    // A forged success before the real failure: the failure counts, the forgery is refused.
    AssistantEndVerdict forged = DecideAssistantEnd(true, {0, RefusedTarget}, RefusedTarget);
    EXPECT_EQ(forged.result, RefusedTarget);
    EXPECT_TRUE(forged.reported);
    EXPECT_EQ(forged.refusedClaims, std::vector<int32_t>{0});
    // Ended without a result (crash or kill): the command failed.
    AssistantEndVerdict crashed = DecideAssistantEnd(true, {0}, 0xC0000005u);
    EXPECT_EQ(crashed.result, CntReadPipe);
    EXPECT_FALSE(crashed.reported);
    EXPECT_EQ(crashed.refusedClaims.size(), 1u);
    AssistantEndVerdict silent = DecideAssistantEnd(true, {}, kAssistantExitNoResult);
    EXPECT_EQ(silent.result, CntReadPipe);
    EXPECT_FALSE(silent.reported);
    // Before it connected, and without administrator rights.
    AssistantEndVerdict early = DecideAssistantEnd(false, {}, kAssistantExitNoResult);
    EXPECT_FALSE(early.connected);
    EXPECT_FALSE(early.notAdmin);
    AssistantEndVerdict notAdmin = DecideAssistantEnd(false, {}, kAssistantExitNotAdmin);
    EXPECT_TRUE(notAdmin.notAdmin);
}

TEST(AssistantEnd, RunFolderName)
{
    EXPECT_EQ(AssistantRunFolderName(0x0123456789ABCDEFull), u"Kelvash-0123456789ABCDEF");
    EXPECT_EQ(AssistantRunFolderName(0), u"Kelvash-0000000000000000");
}

TEST(AssistantLinkRules, ProgramNameCarriesAll128RandomBits)
{
    const uint8_t counting[kAssistantNameRandomBytes] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55,
                                                         0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB,
                                                         0xCC, 0xDD, 0xEE, 0xFF};
    EXPECT_EQ(AssistantProgramName(counting), u"Kel00112233445566778899AABBCCDDEEFF.exe");
    // Every bit reaches the name: flipping any one gives another name.
    uint8_t bytes[kAssistantNameRandomBytes] = {};
    const std::u16string zero = AssistantProgramName(bytes);
    EXPECT_EQ(zero, u"Kel00000000000000000000000000000000.exe");
    std::set<std::u16string> names{zero};
    for (size_t bit = 0; bit < 8 * kAssistantNameRandomBytes; ++bit) {
        bytes[bit / 8] = static_cast<uint8_t>(1u << (bit % 8));
        names.insert(AssistantProgramName(bytes));
        bytes[bit / 8] = 0;
    }
    EXPECT_EQ(names.size(), 129u);
    EXPECT_EQ(AssistantPipeName(u"C:\\Temp\\Kelvash-0\\" + AssistantProgramName(counting)),
              u"\\\\.\\pipe\\launcher_Kel00112233445566778899AABBCCDDEEFF.exe");
}
