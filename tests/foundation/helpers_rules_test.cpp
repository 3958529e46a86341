/*
 * Checks text rules for paths, folder names, fixed buffers, date pictures and registry values on
 * in-memory strings alone, so no disk, registry or locale setting affects the results. Tables pair
 * an input with the exact expected result, and a loop runs the rule over each row. Rules that edit
 * their argument in place are given a local string or a copy, which is then compared. The date
 * tests belong together: one filters whole pictures by a flag mask, the other pins the flags and
 * groups that such masks are made of.
 */
#include "foundation/date_picture.h"
#include "foundation/install_dirs_rules.h"
#include "foundation/path_rules.h"
#include "foundation/utf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using S = std::u16string;

// Both parts are cut at the last "\", and only when it is past the first character. For "C:\" it
// is at index 2, so the directory is "C:" and the file part is empty. Callers cannot tell "no
// directory" from "no file name" by an empty result alone.
TEST(HelpersPath, DirectoryAndFileParts)
{
    struct Case {
        S path, directory, file;
    } cases[] = {
        {u"C:\\a\\b.txt", u"C:\\a", u"b.txt"},
        {u"b.txt", u"", u""}, // no "\": both empty, not the whole text
        {u"\\b.txt", u"", u""}, // the only "\" is the first character
        {u"C:\\", u"C:", u""},
        {u"a\\b\\", u"a\\b", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetDirectoryPart(c.path), c.directory);
        EXPECT_EQ(GetFileNamePart(c.path), c.file);
    }
}

// The path is edited in place and the result tells whether a character was removed. A path ending
// in two backslashes therefore still ends in one after a single call.
TEST(HelpersPath, RemoveTrailingBackslashRemovesOne)
{
    S path = u"C:\\a\\\\";
    EXPECT_TRUE(RemoveTrailingBackslash(path));
    EXPECT_EQ(path, u"C:\\a\\");
    S plain = u"C:\\a";
    EXPECT_FALSE(RemoveTrailingBackslash(plain));
    S empty;
    EXPECT_FALSE(RemoveTrailingBackslash(empty));
}

// Quotes go, "/" becomes "\" and runs of separators shrink to one, except that a leading run of
// two or more becomes exactly two. One trailing separator survives, so callers that append a name
// must allow for it.
TEST(HelpersPath, NormalizeFolderPath)
{
    struct Case {
        S in, out;
    } cases[] = {
        {u"\"C:/Games//Client\"", u"C:\\Games\\Client"},
        {u"\"C:\\\\\\Games\\\\\\\\Client/\"", u"C:\\Games\\Client\\"},
        {u"C:\\Games\\Client", u"C:\\Games\\Client"},
        {u"\\\\server\\share\\\\x", u"\\\\server\\share\\x"}, // network prefix kept
        {u"//server/share", u"\\\\server\\share"},
        {u"\\\\\\server\\share", u"\\\\server\\share"},
        {u"\"\"", u""},
    };
    for (const Case& c : cases) {
        S path = c.in;
        NormalizeFolderPath(path);
        EXPECT_EQ(path, c.out);
    }
}

// The result and the two flags answer different questions. The result follows a dot four
// characters from the end, which is why "a.b\c" gives true although it has no real extension. The
// flags compare the extension with its case: "pkg" sets both, "bin" only isPackage, and "PKG"
// neither.
TEST(HelpersPath, PackageFileKind)
{
    struct Case {
        const char* path;
        bool result, isPackage, isPkg;
    } cases[] = {
        {"data\\a.pkg", true, true, true},  {"a.bin", true, true, false},
        {"update.PKG", true, false, false}, {"a.zip", true, false, false},
        {".pk", false, false, false},       {"abcdef", false, false, false},
        {"a.b\\c", true, false, false},
    };
    for (const Case& c : cases) {
        bool isPackage = false, isPkg = false;
        EXPECT_EQ(GetPackageFileKind(c.path, isPackage, isPkg), c.result) << c.path;
        EXPECT_EQ(isPackage, c.isPackage) << c.path;
        EXPECT_EQ(isPkg, c.isPkg) << c.path;
    }
}

// The number shown is the index plus one, so index 1 gives "(2)" and 9 gives "(10)". Zero and
// negative indexes add no number, and "Portable" comes before it.
TEST(HelpersPath, MakeDisplayName)
{
    EXPECT_EQ(MakeDisplayName(S(u"Game"), false, 0), u"Game");
    EXPECT_EQ(MakeDisplayName(S(u"Game"), true, 0), u"Game Portable");
    EXPECT_EQ(MakeDisplayName(S(u"Game"), false, 1), u"Game (2)");
    EXPECT_EQ(MakeDisplayName(S(u"Game"), true, 9), u"Game Portable (10)");
    EXPECT_EQ(MakeDisplayName(S(u"Game"), false, -1), u"Game");
}

// Only the exact names "." and ".." are refused for their dots, so "..a" passes. Separators, the
// drive colon, wildcards, quotes and control characters fail anywhere in the name, as does empty
// text.
TEST(HelpersPath, SinglePathComponent)
{
    for (const S& good : {S(u"Game"), S(u"Uninstall Game"), S(u"a.b"), S(u"..a")})
        EXPECT_TRUE(IsSinglePathComponent(good));
    for (const S& bad : {S(), S(u"."), S(u".."), S(u"..\\x"), S(u"a/b"), S(u"C:x"), S(u"a*"),
                         S(u"a?"), S(u"\"a\""), S(u"a<b"), S(u"a|b"), S(u"a\tb")})
        EXPECT_FALSE(IsSinglePathComponent(bad));
}

// The name is judged without regard to case by what precedes its first dot, with trailing spaces
// dropped: "LPT3 . " becomes "LPT3" and matches. Exactly one digit must follow COM or LPT, a
// superscript one counting as a digit, so "COM10" and "LPT" are ordinary names. ".nul" has nothing
// before its dot and is ordinary too.
TEST(HelpersPath, DeviceNames)
{
    for (const S& device :
         {S(u"CON"), S(u"con"), S(u"Nul"), S(u"PRN"), S(u"aux"), S(u"COM1"), S(u"com9"), S(u"LPT1"),
          S(u"lpt0"), S(u"COM\u00B9"), S(u"nul.txt"), S(u"COM1.tar.gz"), S(u"CON "),
          S(u"NUL  .txt"), S(u"COM1."), S(u"LPT3 . "), S(u"CONIN$"), S(u"conout$.log")})
        EXPECT_TRUE(IsDeviceName(device)) << Utf16ToUtf8(device);
    for (const S& file : {S(u"CONSOLE"), S(u"NULL"), S(u"COM10"), S(u"LPT"), S(u"xCOM1"),
                          S(u"AUX1"), S(u"nu l"), S(u".nul"), S(u"COM\u00B4"), S()})
        EXPECT_FALSE(IsDeviceName(file)) << Utf16ToUtf8(file);
}

// Every component between separators must pass, not just the last: "sub\CON" and "dir.\x" both
// fail. Trailing dots and spaces are refused because Windows drops them, which would make the
// opened name differ from the checked one. The colon rule covers drives and alternate streams
// alike.
TEST(HelpersPath, PlainRelativeFilePaths)
{
    for (const S& good :
         {S(u"game.exe"), S(u"Data\\Level 1\\map.bin"), S(u"data/a.bin"), S(u"..a"), S(u".config"),
          S(u"a.b.c"), S(u"console.log"), S(u"com10\\x"), S(u"\u00C4.txt")})
        EXPECT_TRUE(IsPlainRelativeFilePath(good)) << Utf16ToUtf8(good);
    for (const S& bad : {S(),
                         S(u".."),
                         S(u"..\\secret.txt"),
                         S(u"a\\..\\..\\secret.txt"),
                         S(u"."),
                         S(u".\\game.exe"),
                         S(u"a\\.\\b"),
                         S(u"\\secret.txt"),
                         S(u"/etc/passwd"),
                         S(u"C:\\secret.txt"),
                         S(u"C:secret.txt"),
                         S(u"\\\\server\\share\\x"),
                         S(u"a\\\\b"),
                         S(u"folder\\"),
                         S(u"game.exe."),
                         S(u"game.exe "),
                         S(u"dir.\\x"),
                         S(u"COM1"),
                         S(u"nul.txt"),
                         S(u"sub\\CON"),
                         S(u"LPT1 .\\x"),
                         S(u"a:stream"),
                         S(u"a*"),
                         S(u"a\tb")})
        EXPECT_FALSE(IsPlainRelativeFilePath(bad)) << Utf16ToUtf8(bad);
}

TEST(HelpersPath, PlainRelativeFolderPaths)
{
    // A package's folder entry: the same rule, with one trailing separator allowed.
    for (const S& good : {S(u"data\\"), S(u"data/maps/"), S(u"Data\\Level 1"), S(u"game.exe")})
        EXPECT_TRUE(IsPlainRelativePath(good, true)) << Utf16ToUtf8(good);
    // Only one separator may be taken off the end. "data\\" still holds an empty component
    // afterwards, and a lone "\" leaves no name at all.
    for (const S& bad : {S(), S(u"\\"), S(u"data\\\\"), S(u"dir.\\"), S(u"dir \\"), S(u"CON\\"),
                         S(u"sub\\aux\\"), S(u".\\"), S(u"..\\"), S(u"C:\\")})
        EXPECT_FALSE(IsPlainRelativePath(bad, true)) << Utf16ToUtf8(bad);
    EXPECT_FALSE(IsPlainRelativePath(S(u"data\\"), false));
}

// The size counts the terminator, so 65 units hold at most 64 characters. Text that does not fit
// is not cut short: the whole buffer becomes zero, and the reader sees an empty field.
TEST(HelpersStrings, CopyToFixedBuffer)
{
    char16_t field[65];
    CopyToFixedBuffer(S(64, u'x'), field, 65);
    EXPECT_EQ(S(field), S(64, u'x'));
    CopyToFixedBuffer(S(65, u'y'), field, 65);
    for (char16_t c : field)
        EXPECT_EQ(c, 0);
    CopyToFixedBuffer(S(u"ab"), field, 65);
    EXPECT_EQ(S(field), u"ab");
    EXPECT_EQ(field[3], 0);
}

// The search goes on after the inserted text, otherwise replacing "a" with "aa" would never end.
// An empty search text changes nothing.
TEST(HelpersStrings, ReplaceAll)
{
    struct Case {
        std::string text, what, with, out;
    } cases[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"<br/>x<br/>", "<br/>", "\n", "\nx\n"},
        {"abc", "", "x", "abc"},      {"abc", "d", "x", "abc"},
        {"aXbX", "X", "", "ab"},
    };
    // Each row is copied because the call edits its text in place.
    for (Case c : cases) {
        ReplaceAll(c.text, c.what, c.with);
        EXPECT_EQ(c.text, c.out);
    }
}

TEST(HelpersDatePicture, NarrowsToMask)
{
    // Holds the whole hour group 0x1E000, the minutes and the "tt" flag 0x200000, but no seconds
    // flag, so "ss" disappears from the pictures below.
    const uint32_t hoursMinutesAmPm = 0x27E000;
    // The date field decides how letters are read: "M" is a month in a date picture and has no
    // group in a time picture. In the time rows a dropped part takes the separator before it
    // along, so "HH:mm:ss" gives "HH:mm". In the date rows the one after it goes and the one
    // before it stays, so "d.M.yyyy" gives "d.M.".
    struct Case {
        S picture;
        bool date;
        uint32_t mask;
        S out;
    } cases[] = {
        {u"HH:mm:ss", false, hoursMinutesAmPm, u"HH:mm"},
        {u"h:mm:ss tt", false, hoursMinutesAmPm, u"h:mm tt"},
        {u"H:mm:ss", false, hoursMinutesAmPm, u"H:mm"},
        {u"tt hh:mm:ss", false, hoursMinutesAmPm, u"tt hh:mm"},
        {u"HH:mm:ss", false, 0x10000 | 0x40000, u"HH:mm"},
        // A part of the group is replaced by the picture of exactly that flag.
        {u"HH:mm:ss", false, 0x8000 | 0x40000, u"H:mm"},
        {u"dddd, MMMM d, yyyy", true, kDateTimePictureAll, u"dddd, MMMM d, yyyy"},
        {u"dddd, MMMM d, yyyy", true, 0xFC | 0x700, u"MMMM d, yyyy"},
        {u"dddd, MMMM d, yyyy", true, 0x0C | 0x20 | 0x400, u"MM d, yyyy"},
        {u"d.M.yyyy", true, 0x0C | 0xF0, u"d.M."},
        {u"dd 'de' MMMM", true, 0x0C, u"dd 'de' "},
        {u"yyyyyy", true, 0x7FE, u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FilterDateTimePicture(c.picture, c.date, c.mask), c.out)
            << std::string(c.picture.begin(), c.picture.end());
}

// A picture exists only for a single known flag, so the two-bit value 0x3 gives null. Runs of
// letters map to a whole group: five "y" still mean the year, six mean nothing, which is why
// "yyyyyy" is filtered to empty text above.
TEST(HelpersDatePicture, MapAndGroups)
{
    EXPECT_STREQ(DateTimePictureForFlag(0x1), "ddd");
    EXPECT_STREQ(DateTimePictureForFlag(0x200000), "tt");
    EXPECT_EQ(DateTimePictureForFlag(0x1000), nullptr);
    EXPECT_EQ(DateTimePictureForFlag(0x3), nullptr);
    EXPECT_EQ(DateTimePictureGroup('y', 5, true), 0x700u);
    EXPECT_EQ(DateTimePictureGroup('y', 6, true), 0u);
    EXPECT_EQ(DateTimePictureGroup('d', 3, true), 0x03u);
    EXPECT_EQ(DateTimePictureGroup('h', 2, false), 0x1E000u);
    EXPECT_EQ(DateTimePictureGroup('M', 1, false), 0u);
}

// Index 0 has the bare name and later ones append their number. A usable value has registry type 1
// or 2 (REG_SZ or REG_EXPAND_SZ), and its data is either empty or an even number of bytes ending
// in a 16-bit zero.
TEST(InstallDirsRules, ValueNamesAndUsability)
{
    EXPECT_EQ(InstallDirValueName(0), u"Directory");
    EXPECT_EQ(InstallDirValueName(3), u"Directory3");
    EXPECT_EQ(InstallDirValueName(9), u"Directory9");

    // "C:" as little-endian UTF-16 with its terminator, 6 bytes. The next two arrays break one
    // rule each: 4 bytes with no terminator, and 3 bytes that end in half a character.
    const uint8_t text[] = {'C', 0, ':', 0, 0, 0};
    const uint8_t unterminated[] = {'C', 0, ':', 0};
    const uint8_t odd[] = {'C', 0, 0};
    EXPECT_TRUE(IsUsableInstallDirValue(1, text, sizeof(text)));
    EXPECT_TRUE(IsUsableInstallDirValue(2, text, sizeof(text)));
    EXPECT_TRUE(IsUsableInstallDirValue(1, nullptr, 0));
    EXPECT_FALSE(IsUsableInstallDirValue(4, text, sizeof(text))); // REG_DWORD
    EXPECT_FALSE(IsUsableInstallDirValue(3, text, sizeof(text))); // REG_BINARY
    EXPECT_FALSE(IsUsableInstallDirValue(1, unterminated, sizeof(unterminated)));
    EXPECT_FALSE(IsUsableInstallDirValue(1, odd, sizeof(odd)));
    EXPECT_FALSE(IsInstallationEntry(3));
    EXPECT_TRUE(IsInstallationEntry(4));
}

} // namespace
