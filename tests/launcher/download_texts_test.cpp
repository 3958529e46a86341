/*
 * Checks the texts shown or logged when a download fails or the server is busy, the filling of
 * numbers into translated strings, and the rules by which the launcher replaces and restarts
 * itself. The functions take values and return strings or verdicts, so nothing is started or
 * downloaded. Labels, server replies and format strings are treated as foreign text: whatever is
 * not understood has to come out unchanged and must not be interpreted.
 */
#include "launcher/download/failure_texts.h"
#include "launcher/download/self_update_rules.h"

#include <gtest/gtest.h>

namespace {

// Returns a new set on each call, so a test can alter a label without affecting the others.
FailureLabels Labels()
{
    FailureLabels l;
    l.failed = u"Connection failed";
    l.status = u"HTTP status";
    l.error = u"Error";
    l.details = u"Details";
    l.systemUpdateFailed = u"System update failed";
    return l;
}

TEST(FailureTexts, ComposedFromLabelsStatusErrorAndSystemText)
{
    // The heading is the server's reply if there is one and the flag after it is false, otherwise
    // the failure label. Code 2 puts the system update label first whatever the reply says. The
    // details block appears only with a system text.
    EXPECT_EQ(ComposeFailureText(Labels(), 5, 12029, 0, u"", false, u"Cannot connect"),
              u"Connection failed\nHTTP status: 0\nError: 12029\n \nDetails:\nCannot connect");
    EXPECT_EQ(ComposeFailureText(Labels(), 4, 0, 404, u"Not here", false, u""),
              u"Not here\nHTTP status: 404\nError: 0");
    EXPECT_EQ(ComposeFailureText(Labels(), 4, 0, 503, u"<busy/>", true, u""),
              u"Connection failed\nHTTP status: 503\nError: 0");
    EXPECT_EQ(ComposeFailureText(Labels(), 2, 0, 500, u"body", false, u""),
              u"System update failed\nHTTP status: 500\nError: 0");
    // Format characters in a label or a body are text.
    FailureLabels hostile = Labels();
    hostile.status = u"%s%n%d";
    EXPECT_EQ(ComposeFailureText(hostile, 5, -1, 200, u"%s", false, u""),
              u"%s\n%s%n%d: 200\nError: -1");
}

TEST(FailureTexts, SystemMessageTrimmedSafely)
{
    EXPECT_EQ(TrimSystemMessage(u"The operation timed out\r\n"), u"The operation timed out");
    EXPECT_EQ(TrimSystemMessage(u"No line end"), u"No line end");
    EXPECT_EQ(TrimSystemMessage(u""), u"");
    EXPECT_EQ(TrimSystemMessage(u"\r\n"), u"");
    EXPECT_EQ(TrimSystemMessage(u"x"), u"x");
    // The explicit length of 8 keeps the trailing null character in the string. It is trimmed
    // together with the line end and the space before it.
    EXPECT_EQ(TrimSystemMessage(std::u16string(u"Text \r\n\0", 8)), u"Text");
}

TEST(FailureTexts, BusyText)
{
    // With the first flag set, the server's message replaces the busy label, and the second flag
    // decides whether the retry hint is left out. Without the first flag both message and second
    // flag are ignored, and label and hint appear together.
    EXPECT_EQ(ComposeBusyText(true, u"Back at 10:00", true, u"Busy", u"Try later"),
              u"Back at 10:00");
    EXPECT_EQ(ComposeBusyText(true, u"Maintenance", false, u"Busy", u"Try later"),
              u"Maintenance\n\nTry later");
    EXPECT_EQ(ComposeBusyText(false, u"ignored", true, u"Busy", u"Try later"),
              u"Busy\n\nTry later");
    EXPECT_EQ(NetworkErrorLog("a.zip", 12002, "timed out", 0),
              "Network error, Request: a.zip\n  .. System error code: 12002, timed out\n"
              "  .. Http error code: 0");
}

TEST(FailureTexts, NumbersFilledIntoLanguageStrings)
{
    // 12.25 is exact in binary and lies halfway, so it rounds to the even digit: 12.2, not 12.3.
    EXPECT_EQ(FillNumbers(u"%.1f KB of %.1f KB", {12.25, 100}), u"12.2 KB of 100.0 KB");
    // Integer conversions cut the fraction off: 42.9 becomes 42.
    EXPECT_EQ(FillNumbers(u"Unpacking %d%%", {42.9}), u"Unpacking 42%");
    EXPECT_EQ(FillNumbers(u"%u %i %f", {1, 2, 0.5}), u"1 2 0.500000");
    // Hostile strings: kinds that are not numbers and more conversions than values.
    EXPECT_EQ(FillNumbers(u"%s %n %d %d %x %.f %", {7}), u"%s %n 7 %d %x %.f %");
    EXPECT_EQ(FillNumbers(u"%.9f", {1}), u"1.000000000");
    EXPECT_EQ(FillNumbers(u"%.", {1}), u"%.");
    EXPECT_EQ(FillNumbers(u"", {1, 2}), u"");
}

TEST(SelfUpdate, RunningCopyAndCommandLines)
{
    EXPECT_TRUE(IsRunningAs(u"C:\\Games\\K\\LAUNCHER.TMP.EXE", kTmpLauncherFileName));
    // Only the last part of the path counts, so a folder of that name does not match. Case is
    // ignored.
    EXPECT_FALSE(IsRunningAs(u"C:\\Launcher.tmp.exe\\Launcher.exe", kTmpLauncherFileName));
    EXPECT_TRUE(IsRunningAs(u"Launcher.exe", u"launcher.EXE"));
    EXPECT_EQ(RestartCommandLine(u"C:\\My Games\\K", kTmpLauncherFileName, true, true),
              u"\"C:\\My Games\\K\\Launcher.tmp.exe\" /fast /restart /auto");
    EXPECT_EQ(RestartCommandLine(u"C:\\K", kTmpLauncherFileName, false, false),
              u"\"C:\\K\\Launcher.tmp.exe\" /restart");
    EXPECT_EQ(ReplacedLauncherCommandLine(u"C:\\My Games\\Launcher.exe", true),
              u"\"C:\\My Games\\Launcher.exe\" /fast");
    EXPECT_EQ(ReplacedLauncherCommandLine(u"C:\\Launcher.exe", false), u"\"C:\\Launcher.exe\"");
    EXPECT_TRUE(IsQuotablePath(u"C:\\My Games\\Launcher.exe"));
    // A quote inside the path would end the quoted part early, and a trailing backslash would
    // escape the closing quote when Windows programs split their command line.
    EXPECT_FALSE(IsQuotablePath(u"C:\\a\"b\\Launcher.exe"));
    EXPECT_FALSE(IsQuotablePath(u"C:\\dir\\"));
    EXPECT_FALSE(IsQuotablePath(u"C:\\a\nb"));
}

TEST(SelfUpdate, LauncherQueryOnlyWithValues)
{
    EXPECT_EQ(LauncherQuery(LauncherQueryValues()), "");
    LauncherQueryValues v;
    v.language = "en";
    // Unescaped, the & and = would split the code into a second parameter. The order of the
    // parameters is fixed and does not depend on which field was set first.
    v.promoCode = "A B&C=D";
    EXPECT_EQ(LauncherQuery(v), "LANG=en&PROMOCODE=A%20B%26C%3DD");
    v.affiliate = "7";
    v.referrer = "x/y";
    EXPECT_EQ(LauncherQuery(v), "LANG=en&CAMPAIGNID=7&REFERRED_BY=x%2Fy&PROMOCODE=A%20B%26C%3DD");
}

TEST(SelfUpdate, ImageCheckedBySizeAndByTheCrcWhereOneIsGiven)
{
    // Checks run in the order readable, size, CRC: 99 bytes with a matching CRC are still the
    // wrong size. Where no CRC is given, the 7 is not compared with the 0, and the right size
    // alone makes the image usable.
    EXPECT_EQ(CheckLauncherImage(true, 100, 7, 100, true, 7), LauncherImageCheck::kGood);
    EXPECT_EQ(CheckLauncherImage(true, 100, 8, 100, true, 7), LauncherImageCheck::kWrongCrc);
    EXPECT_EQ(CheckLauncherImage(true, 99, 7, 100, true, 7), LauncherImageCheck::kWrongSize);
    EXPECT_EQ(CheckLauncherImage(true, 100, 7, 100, false, 0), LauncherImageCheck::kGoodBySize);
    EXPECT_EQ(CheckLauncherImage(true, 99, 7, 100, false, 0), LauncherImageCheck::kWrongSize);
    EXPECT_EQ(CheckLauncherImage(false, 100, 7, 100, false, 0), LauncherImageCheck::kUnreadable);
    EXPECT_TRUE(IsUsableLauncherImage(LauncherImageCheck::kGoodBySize));
    EXPECT_FALSE(IsUsableLauncherImage(LauncherImageCheck::kWrongCrc));
    EXPECT_EQ(CheckLauncherImage(false, 100, 7, 100, true, 7), LauncherImageCheck::kUnreadable);
}

} // namespace
