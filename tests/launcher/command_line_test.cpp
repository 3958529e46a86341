/*
 * Checks how a start command line becomes options, how log files and their archive copies get
 * their names, and how text is read from marked byte fields. The tests work on values built in
 * memory: the clock is a fixed structure and the question whether a file exists is answered by a
 * lambda, so neither the time nor the disk affects the names. Results in UTF-16 go through one
 * narrowing helper before they are compared, which makes failures readable.
 */
#include "launcher/command_line.h"
#include "launcher/log_naming.h"
#include "launcher/placeholders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using S = std::u16string;

// Cuts each unit down to one char, so it is right only for ASCII; test data has to stay within
// that.
std::string Narrow(const S& text)
{
    return std::string(text.begin(), text.end());
}

// The rows fill these fields by position, so a new field must go in at the same place in every
// row. uninstallPath keeps its quotes, and argument is the raw rest of the line.
struct GrammarCase {
    S line;
    int rc;
    bool fast, critical, byClient, restart, autoMode;
    S uninstallPath, argument;
};

TEST(CommandLine, GrammarTable)
{
    // Switches win over start commands: "/crc /restart" gives rcNone with restart set, and /fast
    // in turn suppresses /restart and /auto. A bare /uninstall yields its own text as the path,
    // the same result for text without quotes that the QuotedPath test shows.
    const GrammarCase cases[] = {
        {u"", rcNone, false, false, false, false, false, u"", u""},
        {u"/fast", rcNone, true, false, false, false, false, u"", u""},
        {u"/fast /restart /auto", rcNone, true, false, false, false, false, u"", u""},
        {u"/runByClientCritical", rcNone, false, true, false, false, false, u"", u""},
        {u"/runByClient", rcNone, false, false, true, false, false, u"", u""},
        {u"/restart /auto", rcNone, false, false, false, true, true, u"", u""},
        {u"/restart", rcNone, false, false, false, true, false, u"", u""},
        {u"/crc /restart", rcNone, false, false, false, true, false, u"", u""},
        {u"/crc", rcCrc, false, false, false, false, false, u"", u""},
        {u"/download 123456", rcDownload, false, false, false, false, false, u"", u"123456"},
        {u"/download 123456 extra text", rcDownload, false, false, false, false, false, u"",
         u"123456 extra text"},
        {u"/download", rcDownload, false, false, false, false, false, u"", u""},
        {u"/uninstall \"C:\\Users\\a\\Desktop\\Game.lnk\"", rcUninstall, false, false, false, false,
         false, u"\"C:\\Users\\a\\Desktop\\Game.lnk\"", u""},
        {u"/uninstall", rcUninstall, false, false, false, false, false, u"/uninstall", u""},
        {u"/ug \"C:\\Games\\My Game\" C:\\Games\\My Game", rcUninstallGuest, false, false, false,
         false, false, u"\"C:\\Games\\My Game\"", u"C:\\Games\\My Game"},
        {u"/ug \"C:\\x\\Game.lnk\" D:\\Game", rcUninstallGuest, false, false, false, false, false,
         u"\"C:\\x\\Game.lnk\"", u"D:\\Game"},
        {u"/u C:\\Games\\Game", rcUninstallFrom, false, false, false, false, false, u"",
         u"C:\\Games\\Game"},
        {u"/u", rcUninstallFrom, false, false, false, false, false, u"", u""},
        {u"/setlongname \"C:\\G\" \"Old\" \"New\"", rcSetLongName, false, false, false, false,
         false, u"", u"\"C:\\G\" \"Old\" \"New\""},
        {u"/setlongname", rcSetLongName, false, false, false, false, false, u"", u""},
        // Switches are whole tokens only; a start command only the first token.
        {u"C:\\users\\x\\Downloads\\Launcher.exe", rcNone, false, false, false, false, false, u"",
         u""},
        {u"\"C:\\a /u b\"", rcNone, false, false, false, false, false, u"", u""},
        {u"x /u C:\\Games", rcNone, false, false, false, false, false, u"", u""},
        {u"/user", rcNone, false, false, false, false, false, u"", u""},
        {u"/download 5 /uninstall", rcDownload, false, false, false, false, false, u"",
         u"5 /uninstall"},
        {u"/faster", rcNone, false, false, false, false, false, u"", u""},
        {u"/runByClientX", rcNone, false, false, false, false, false, u"", u""},
        {u"\"/fast\"", rcNone, false, false, false, false, false, u"", u""},
        {u"/u \"C:\\My /fast\\Game\"", rcUninstallFrom, false, false, false, false, false, u"",
         u"\"C:\\My /fast\\Game\""},
        {u"/FAST", rcNone, false, false, false, false, false, u"", u""},
        {u"  /crc", rcCrc, false, false, false, false, false, u"", u""},
        {u"/u\tC:\\G", rcUninstallFrom, false, false, false, false, false, u"", u"C:\\G"},
        {u"/restart /u C:\\G", rcNone, false, false, false, true, false, u"", u""},
    };
    for (const GrammarCase& c : cases) {
        // Adds the command line to the failure output, since the checks below do not name their
        // row.
        SCOPED_TRACE(Narrow(c.line));
        CommandLineOptions o = ParseCommandLine(c.line);
        EXPECT_EQ(o.rc, c.rc);
        EXPECT_EQ(o.fast, c.fast);
        EXPECT_EQ(o.runByClientCritical, c.critical);
        EXPECT_EQ(o.runByClient, c.byClient);
        EXPECT_EQ(o.restart, c.restart);
        EXPECT_EQ(o.autoMode, c.autoMode);
        EXPECT_EQ(Narrow(o.uninstallPath), Narrow(c.uninstallPath));
        EXPECT_EQ(Narrow(o.argument), Narrow(c.argument));
    }
}

TEST(CommandLine, QuotedPath)
{
    // The result includes the quotes. An unclosed quote runs to the end of the text, and text
    // without a quote comes back whole.
    EXPECT_EQ(Narrow(QuotedPathOf(u"a \"b c\" d")), "\"b c\"");
    EXPECT_EQ(Narrow(QuotedPathOf(u"a \"b c")), "\"b c");
    EXPECT_EQ(Narrow(QuotedPathOf(u"abc")), "abc");
}

TEST(CommandLine, StartCommandLogNames)
{
    // Two start commands have a log name of their own; the others listed here share the one for
    // rcNone.
    EXPECT_STREQ(StartCommandLogName(rcUninstall), "CLogic::rcUninstall");
    EXPECT_STREQ(StartCommandLogName(rcUninstallFrom), "CLogic::rcUninstallFrom");
    for (int rc : {rcNone, rcUninstallGuest, rcDownload, rcCrc, rcSetLongName})
        EXPECT_STREQ(StartCommandLogName(rc), "CLogic::rcNone");
}

TEST(CommandLineLogName, NamesAndSuffixes)
{
    const LogClock clock = {2024, 1, 5, 17, 45, 2};
    std::set<S> existing;
    // Captures the set by reference, so names inserted later count as taken in the next call.
    auto exists = [&existing](const S& path) { return existing.count(path) != 0; };
    S program = u"C:\\Games\\Launcher.exe";
    // The clock fields run from year to second and are padded with zeros: 2024, 1, 5, 17, 45, 2
    // becomes 20240105_174502. With that name taken, the suffixes _1 and _2 follow in turn.
    S first = MakeLauncherLogPath(program, clock, exists);
    EXPECT_EQ(Narrow(first), "C:\\Games\\20240105_174502.Launcher.exe.log");
    existing.insert(first);
    EXPECT_EQ(Narrow(MakeLauncherLogPath(program, clock, exists)),
              "C:\\Games\\20240105_174502_1.Launcher.exe.log");
    existing.insert(u"C:\\Games\\20240105_174502_1.Launcher.exe.log");
    EXPECT_EQ(Narrow(MakeLauncherLogPath(program, clock, exists)),
              "C:\\Games\\20240105_174502_2.Launcher.exe.log");
    // A program name without a folder gets neither time nor number.
    EXPECT_EQ(Narrow(MakeLauncherLogPath(u"Launcher.exe", clock, exists)), "Launcher.exe.log");
}

TEST(CommandLineLogName, AllHundredTakenReusesTheLast)
{
    const LogClock clock = {2024, 1, 5, 17, 45, 2};
    // With every name reported as taken, the search must still end. The name without a suffix and
    // _1 to _99 make a hundred candidates, and the last is returned although it exists.
    auto all = [](const S&) { return true; };
    EXPECT_EQ(Narrow(MakeLauncherLogPath(u"D:\\L.exe", clock, all)),
              "D:\\20240105_174502_99.L.exe.log");
}

TEST(CommandLineLogName, ArchiveFolderRules)
{
    LogClock t = {};
    // The time must stand at the start of the folder name in exactly this form; what follows the
    // dot is optional. A dash in place of the underscore is refused.
    EXPECT_TRUE(ParseLogFolderTime(u"20240105_174502.1.0", t));
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.second, 2);
    EXPECT_TRUE(ParseLogFolderTime(u"20240105_174502", t));
    EXPECT_FALSE(ParseLogFolderTime(u"old", t));
    EXPECT_FALSE(ParseLogFolderTime(u"20240105-174502.x", t));

    // Seconds count in pairs: halved without remainder, 2 and 3 both give 1 while 4 gives 2. So b
    // is not later than a, but c is later than b.
    LogClock a = {2024, 1, 5, 17, 45, 2}, b = {2024, 1, 5, 17, 45, 3}, c = {2024, 1, 5, 17, 45, 4};
    EXPECT_FALSE(IsLaterLogTime(b, a)); // same two-second slot
    EXPECT_TRUE(IsLaterLogTime(c, b));
    EXPECT_FALSE(IsLaterLogTime(a, c));

    // The part after the dot in the folder name, here v1, is repeated at the start of the file
    // names inside that folder.
    S prefix = ArchivePrefix(u"C:\\G\\logs\\20240105_174502.v1");
    EXPECT_EQ(Narrow(prefix), "C:\\G\\logs\\20240105_174502.v1\\v1.");
    // Number 0 adds nothing to the name, while 3 adds "(3)" before the extension.
    EXPECT_EQ(Narrow(ArchiveTargetName(prefix, u"old", 0)),
              "C:\\G\\logs\\20240105_174502.v1\\v1.old.log");
    EXPECT_EQ(Narrow(ArchiveTargetName(prefix, u"old", 3)),
              "C:\\G\\logs\\20240105_174502.v1\\v1.old(3).log");
}

TEST(CommandLinePlaceholders, DecodesValueFields)
{
    // The marker has 17 characters and a zero byte follows it, hence 18. The explicit length keeps
    // that zero byte in the string; 128 bytes of value space come after it.
    std::string empty("UPDATE_PATH_HERE:\0", 18);
    empty.append(128, '\0');
    const auto* bytes = reinterpret_cast<const uint8_t*>(empty.data());
    EXPECT_EQ(DecodePlaceholder(bytes, empty.size(), "UPDATE_PATH_HERE:"), "");

    std::string filled("UPDATE_PATH_HERE:\0http://127.0.0.1/client/", 18 + 25);
    filled.append(128 - 25, '\0');
    // Taken again after the append, which may have moved the buffer.
    bytes = reinterpret_cast<const uint8_t*>(filled.data());
    EXPECT_EQ(DecodePlaceholder(bytes, filled.size(), "UPDATE_PATH_HERE:"),
              "http://127.0.0.1/client/");
    // A marker that does not match gives an empty value, not an error.
    EXPECT_EQ(DecodePlaceholder(bytes, filled.size(), "LANGUAGE_HERE:"), "");

    // A field filled to its last byte stays bounded by the resource size.
    std::string full("LANGUAGE_HERE:\0", 15);
    // Fills the value without a closing zero byte, so only the size passed in can stop the
    // reading.
    full.append(32, 'x');
    bytes = reinterpret_cast<const uint8_t*>(full.data());
    EXPECT_EQ(DecodePlaceholder(bytes, full.size(), "LANGUAGE_HERE:"), std::string(32, 'x'));

    // After the marker and its zero byte, 17 in all, come two URLs of 9 characters, each with a
    // zero byte: 20 more. The first padding byte then forms an empty entry, which ends the list.
    std::string list("SERVER_URL_HERE:\0http://a/\0http://b/\0\0", 17 + 20);
    list.append(128 - 20, '\0');
    bytes = reinterpret_cast<const uint8_t*>(list.data());
    auto urls = DecodePlaceholderList(bytes, list.size(), "SERVER_URL_HERE:");
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_EQ(urls[0], "http://a/");
    EXPECT_EQ(urls[1], "http://b/");
    // A size of 17 leaves no room for a value, and 10 cuts the marker itself short; both must give
    // an empty list without reading further.
    EXPECT_TRUE(DecodePlaceholderList(bytes, 17, "SERVER_URL_HERE:").empty());
    EXPECT_TRUE(DecodePlaceholderList(bytes, 10, "SERVER_URL_HERE:").empty());
}

} // namespace
