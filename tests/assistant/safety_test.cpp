/*
 * Pins down text checks that say which registry paths, names and folders are acceptable. They take
 * strings and return a bool, and the install folder check gets its protected folders as arguments,
 * so no registry or disk is needed. Letter case makes no difference where folders are compared,
 * and paths that climb with dot-dot are refused, not resolved.
 */
#include "assistant/safety_checks.h"

#include <gtest/gtest.h>

TEST(AssistantWireSafety, ProductRegistryPaths)
{
    struct Row {
        const char16_t* path;
        bool allowed;
    };
    // A path needs a component below SOFTWARE, and that component may not be a shared branch such
    // as Microsoft, Classes or Policies. In the control character row the escape ends before the
    // v, which is no hex digit, so it yields the single character 1.
    const Row rows[] = {
        {u"SOFTWARE\\Kelvash\\Game", true},
        {u"Software\\Kelvash", true},
        {u"SOFTWARE", false},
        {u"SOFTWARE\\", false},
        {u"SYSTEM\\CurrentControlSet\\Services\\X", false},
        {u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", false},
        {u"SOFTWARE\\Classes\\exefile", false},
        {u"SOFTWARE\\Policies\\X", false},
        {u"SOFTWARE\\WOW6432Node\\Microsoft", false},
        {u"SOFTWARE\\Kelvash\\\\Game", false},
        {u"SOFTWARE\\Kelvash\\..\\Microsoft", false},
        {u"SOFTWARE\\Kel\x0001vash", false},
        {u"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAllowedProductRegPath(row.path), row.allowed);
}

TEST(AssistantWireSafety, ShortcutAndFileNamesAreSingleComponents)
{
    struct Row {
        const char16_t* name;
        bool plain;
        bool shortcut;
    };
    // Startup is a plain name but no shortcut name: Windows runs what lies in the Startup folder
    // at sign-in. Names ending in a dot or space fail because Win32 strips those endings, so "x."
    // would open "x".
    const Row rows[] = {
        {u"Kelvash Online", true, true},
        {u"Launcher.exe", true, true},
        {u"Startup", true, false},
        {u"startup", true, false},
        {u"..\\x", false, false},
        {u"Programs\\Startup\\x", false, false},
        {u"a/b", false, false},
        {u"C:x", false, false},
        {u"..", false, false},
        {u".", false, false},
        {u"x.", false, false},
        {u"x ", false, false},
        {u"", false, false},
        {u"a*b", false, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(IsPlainComponentName(row.name), row.plain);
        EXPECT_EQ(IsAllowedShortcutName(row.name), row.shortcut);
    }
}

TEST(AssistantWireSafety, RelativeExecPaths)
{
    EXPECT_TRUE(IsSafeRelativePath(u"Launcher.exe"));
    EXPECT_TRUE(IsSafeRelativePath(u"bin\\tool.exe"));
    EXPECT_FALSE(IsSafeRelativePath(u"..\\evil.exe"));
    // One level down and two up ends above the base folder, although the path starts with a
    // harmless name.
    EXPECT_FALSE(IsSafeRelativePath(u"bin\\..\\..\\evil.exe"));
    EXPECT_FALSE(IsSafeRelativePath(u"C:\\evil.exe"));
    EXPECT_FALSE(IsSafeRelativePath(u"\\evil.exe"));
    // A colon is refused even without a backslash: it can mean a drive or a named stream of a
    // file.
    EXPECT_FALSE(IsSafeRelativePath(u"a:stream"));
    EXPECT_FALSE(IsSafeRelativePath(u""));
}

TEST(AssistantWireSafety, InstallFolders)
{
    // An exact entry blocks that folder alone, a tree entry also blocks what is below it. So
    // C:\Program Files\Kelvash passes while c:\WINDOWS\System32 does not.
    const std::vector<std::u16string> exact = {u"C:\\Program Files", u"C:\\Users",
                                               u"C:\\Users\\bob", u"C:\\ProgramData"};
    const std::vector<std::u16string> trees = {u"C:\\windows"};
    struct Row {
        const char16_t* folder;
        bool allowed;
    };
    const Row rows[] = {
        {u"D:\\Games\\Kelvash", true},
        {u"C:\\Program Files\\Kelvash", true},
        {u"C:\\Users\\bob\\Games\\Kelvash", true},
        {u"C:\\Windows", false},
        {u"c:\\WINDOWS\\System32", false},
        {u"C:\\Program Files", false},
        {u"C:\\users\\BOB", false},
        {u"C:\\", false},
        {u"C:", false},
        {u"C:\\Games\\..\\Windows", false},
        {u"C:\\Windows.", false},
        {u"C:\\Games\\", false},
        {u"\\\\server\\share\\x", false},
        {u"Games\\Kelvash", false},
        {u"C:/Games", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(IsAllowedInstallFolder(row.folder, exact, trees), row.allowed);
}

TEST(AssistantWireSafety, BelowChecks)
{
    EXPECT_TRUE(IsStrictlyBelow(u"D:\\Games\\K\\client.exe", u"D:\\Games\\K"));
    EXPECT_TRUE(IsStrictlyBelow(u"d:\\games\\k\\bin\\client.exe", u"D:\\Games\\K"));
    EXPECT_FALSE(IsStrictlyBelow(u"D:\\Games\\K", u"D:\\Games\\K"));
    // K2 begins with the same characters as K, so a bare prefix comparison would accept it; a
    // separator has to follow the folder name.
    EXPECT_FALSE(IsStrictlyBelow(u"D:\\Games\\K2\\client.exe", u"D:\\Games\\K"));
    EXPECT_FALSE(IsStrictlyBelow(u"D:\\Games\\K\\..\\x.exe", u"D:\\Games\\K"));
    EXPECT_FALSE(IsStrictlyBelow(u"C:\\Windows\\notepad.exe", u"D:\\Games\\K"));
}

TEST(AssistantWireSafety, RenameTargets)
{
    EXPECT_TRUE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"D:\\Games\\New"));
    EXPECT_TRUE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"d:\\games\\New"));
    EXPECT_FALSE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"C:\\Windows"));
    EXPECT_FALSE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"D:\\Other\\New"));
    // A rename may change only the last component; the parent folder must stay the same, and a
    // deeper target does not count.
    EXPECT_FALSE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"D:\\Games\\New\\Deeper"));
    EXPECT_FALSE(IsAllowedRenameTarget(u"D:\\Games\\Old", u"D:\\Games\\.."));
    // The 9 characters of the parent and 260 more make 269, beyond MAX_PATH, and the last name
    // alone exceeds the 255 a file name may have.
    EXPECT_FALSE(
        IsAllowedRenameTarget(u"D:\\Games\\Old", u"D:\\Games\\" + std::u16string(260, u'n')));
}
