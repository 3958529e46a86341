/*
 * Runs the launcher's tray decisions as plain functions: facts about processes, windows and files
 * go in as flags and numbers, and an action or a mode comes out. In the tables a row is copied
 * field by field into a fresh input, one function is called and its answer is compared with the
 * row. The decisions follow a launcher's life: which mode it takes at its start, what it does when
 * a download would begin, what follows the apply, and when hidden work ends. The last test cuts
 * tray texts to their limits, counted in UTF-16 units.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/utf_text.h"
#include "launcher/tray/silent_rules.h"

// The rows fix the precedence: uninstaller and restart give sdmFull whatever the other instances
// do. With neither set, no other instance gives sdmFull, and sdmRun needs exactly one other,
// sitting in the tray, with silentAllowed on.
TEST(SilentDownloadMode, Table)
{
    // Rows are filled by position, so a new field must be added at the same place in each row.
    // Four of the five inputs are bools, and swapping two of them would still compile.
    struct Case {
        bool uninstaller, restart;
        int others;
        bool otherInTray, allowed;
        SilentDownloadMode mode;
    } cases[] = {
        {false, false, 0, false, true, sdmFull},
        {false, false, 1, true, true, sdmRun},
        {false, false, 1, false, true, sdmExit}, // the other one runs in the foreground
        {false, false, 1, true, false, sdmExit}, // silentDownload off
        {false, false, 2, true, true, sdmExit}, // two others: whatever they answered
        {false, true, 2, true, true, sdmFull}, // "/restart" always works
        {false, true, 1, false, false, sdmFull},
        {true, false, 1, false, true, sdmFull}, // the uninstaller
    };
    for (const Case& c : cases) {
        SilentModeInput input;
        input.uninstaller = c.uninstaller;
        input.restart = c.restart;
        input.otherInstances = c.others;
        input.otherInTray = c.otherInTray;
        input.silentAllowed = c.allowed;
        // gtest writes bools as words, so the fourth row would fail with "falsefalse1truefalse" as
        // its message.
        EXPECT_EQ(DecideSilentDownloadMode(input), c.mode)
            << c.uninstaller << c.restart << c.others << c.otherInTray << c.allowed;
    }
    // EXPECT_STREQ compares the characters; EXPECT_EQ on two C strings would compare their
    // addresses.
    EXPECT_STREQ(SilentModeLogText(sdmRun), "SilentDownloadMode == sdmRun");
    EXPECT_STREQ(SilentModeLogText(sdmFull), "SilentDownloadMode == sdmFull");
    EXPECT_STREQ(SilentModeLogText(sdmExit), "SilentDownloadMode == sdmExit");
    // Pins the numbers themselves, so inserting or reordering enumerators fails here even though
    // the table above would still pass.
    EXPECT_EQ(sdmRun, 0);
    EXPECT_EQ(sdmFull, 1);
    EXPECT_EQ(sdmExit, 2);
}

// In sdmRun a calling client gets Finish if its window is found, else FindOthersThenFinish.
// Without a caller, a window leads to RaiseClientThenFinish, or to LaunchButton when
// multiRunOrDebug is set. canRun off, or a critical call, gives FindOthersThenFinish even with a
// window. In sdmFull an empty queue turns DownloadHidden into ApplyWithoutDownload.
TEST(SilentDownloadStart, Table)
{
    using A = DownloadStartAction;
    // Nine bools stand side by side in a row, in the order declared here, so count positions when
    // editing one; the name in front is what a failure prints.
    struct Case {
        const char* what;
        SilentDownloadMode mode;
        bool canRun, runByClient, critical, silentDat, restart, clientRunning, window, multi,
            queueEmpty;
        A action;
        // The decision can change the mode too: silentDat with a running client goes in as sdmFull
        // and comes out as sdmRun, but stays sdmFull when restart is set as well.
        SilentDownloadMode modeAfter;
    } cases[] = {
        {"run, by client, window", sdmRun, true, true, false, false, false, true, true, false,
         false, A::Finish, sdmRun},
        {"run, by client, no window", sdmRun, true, true, false, false, false, false, false, false,
         false, A::FindOthersThenFinish, sdmRun},
        {"run, window", sdmRun, true, false, false, false, false, true, true, false, false,
         A::RaiseClientThenFinish, sdmRun},
        {"run, window, multiRun", sdmRun, true, false, false, false, false, true, true, true, false,
         A::LaunchButton, sdmRun},
        {"run, no window", sdmRun, true, false, false, false, false, false, false, false, false,
         A::LaunchButton, sdmRun},
        {"run, cannot run", sdmRun, false, false, false, false, false, true, true, false, false,
         A::FindOthersThenFinish, sdmRun},
        {"run, critical cannot run", sdmRun, true, true, true, false, false, true, true, false,
         false, A::FindOthersThenFinish, sdmRun},
        {"full, queue", sdmFull, true, false, false, false, false, false, false, false, false,
         A::DownloadHidden, sdmFull},
        {"full, nothing to fetch", sdmFull, true, false, false, false, false, false, false, false,
         true, A::ApplyWithoutDownload, sdmFull},
        {"full, cannot run, client off", sdmFull, false, false, false, false, false, false, false,
         false, false, A::Download, sdmFull},
        {"full, cannot run, client on, by client", sdmFull, false, true, false, false, false, true,
         true, false, false, A::DownloadHidden, sdmFull},
        {"full, critical, client on", sdmFull, true, false, true, false, false, true, true, false,
         false, A::DownloadHidden, sdmFull},
        {"full, cannot run, client on, by user", sdmFull, false, false, false, false, false, true,
         true, false, false, A::RaiseClientThenFinish, sdmFull},
        {"exit", sdmExit, true, false, false, false, false, true, true, false, false, A::Download,
         sdmExit},
        // silent.dat: a finished tray download waits to be applied.
        {"silent.dat, client runs: show it", sdmFull, true, false, false, true, false, true, true,
         false, false, A::RaiseClientThenFinish, sdmRun},
        {"silent.dat, client off: apply in the foreground", sdmFull, true, false, false, true,
         false, false, false, false, true, A::Download, sdmFull},
        {"silent.dat with /restart", sdmFull, true, false, false, true, true, true, true, false,
         false, A::RaiseClientThenFinish, sdmFull},
    };
    for (const Case& c : cases) {
        DownloadStartInput input;
        input.mode = c.mode;
        input.canRun = c.canRun;
        input.runByClient = c.runByClient;
        input.runByClientCritical = c.critical;
        input.silentDatPresent = c.silentDat;
        input.restart = c.restart;
        input.clientRunning = c.clientRunning;
        input.clientWindowFound = c.window;
        input.multiRunOrDebug = c.multi;
        input.queueEmpty = c.queueEmpty;
        DownloadStartDecision d = DecideDownloadStart(input);
        // Compared as ints, so a failure prints the numbers of both actions, followed by the name
        // of the row.
        EXPECT_EQ(static_cast<int>(d.action), static_cast<int>(c.action)) << c.what;
        EXPECT_EQ(d.mode, c.modeAfter) << c.what;
    }
    // The table does not look at the extra flags of the decision, so they are checked here. canRun
    // goes in true and must come back false when silentDatPresent meets restart.
    DownloadStartInput restart;
    restart.canRun = true;
    restart.silentDatPresent = true;
    restart.restart = true;
    DownloadStartDecision d = DecideDownloadStart(restart);
    EXPECT_FALSE(d.canRun);
    EXPECT_TRUE(d.silentRestartBlocker);
    // A needed new launcher, with a client as the caller, ends in Finish and also sets
    // newLauncherExit, which tells this Finish from the ordinary one.
    DownloadStartInput newLauncher;
    newLauncher.runByClient = true;
    newLauncher.newLauncherNeeded = true;
    d = DecideDownloadStart(newLauncher);
    EXPECT_TRUE(d.newLauncherExit);
    EXPECT_EQ(static_cast<int>(d.action), static_cast<int>(A::Finish));
}

TEST(SilentDownloadStart, AfterApply)
{
    using A = DownloadStartAction;
    // One input is changed step by step, so each call also sees the flags set before it. That
    // shows the precedence: a found window gives RaiseClientThenFinish, multiRunOrDebug on top of
    // it returns to LaunchButton, and runByClient beats both.
    AfterApplyInput input;
    EXPECT_EQ(static_cast<int>(DecideAfterApply(input)), static_cast<int>(A::LaunchButton));
    input.clientWindowFound = true;
    EXPECT_EQ(static_cast<int>(DecideAfterApply(input)),
              static_cast<int>(A::RaiseClientThenFinish));
    input.multiRunOrDebug = true;
    EXPECT_EQ(static_cast<int>(DecideAfterApply(input)), static_cast<int>(A::LaunchButton));
    input.runByClient = true;
    EXPECT_EQ(static_cast<int>(DecideAfterApply(input)), static_cast<int>(A::Finish));
    // Back to defaults first: with runByClient still set the answer would be Finish anyway, and
    // needExit would prove nothing.
    input = AfterApplyInput();
    input.needExit = true;
    EXPECT_EQ(static_cast<int>(DecideAfterApply(input)), static_cast<int>(A::Finish));
}

// Restart is expected when an exit is requested and the client was activated or did the starting.
// A failed start gives SetUnpack even with a window found, and outside sdmFull even a failure is
// ignored.
TEST(LeaveSilentDownload, Table)
{
    using L = LeaveSilentAction;
    struct Case {
        const char* what;
        SilentDownloadMode mode;
        // pending keeps a slow start from looking like a missing client: "start still pending" has
        // no window and gives Ignore, while "no client window", with pending off, gives SetUnpack.
        bool activated, byClient, exitRequested, startFailed, window, pending;
        L action;
    } cases[] = {
        {"client shown, exit requested", sdmFull, true, false, true, false, true, false,
         L::Restart},
        {"started by client, exit requested", sdmFull, false, true, true, false, true, false,
         L::Restart},
        {"client failed", sdmFull, false, false, false, true, false, false, L::SetUnpack},
        {"client failed but window", sdmFull, false, false, false, true, true, false, L::SetUnpack},
        {"no client window", sdmFull, true, false, false, false, false, false, L::SetUnpack},
        {"start still pending", sdmFull, false, false, false, false, false, true, L::Ignore},
        {"client runs", sdmFull, true, false, false, false, true, false, L::Ignore},
        {"not the working instance", sdmRun, false, false, false, true, false, false, L::Ignore},
    };
    for (const Case& c : cases) {
        LeaveSilentInput input;
        input.mode = c.mode;
        input.clientActivated = c.activated;
        input.startedByClient = c.byClient;
        input.exitRequested = c.exitRequested;
        input.clientStartFailed = c.startFailed;
        input.clientWindowFound = c.window;
        input.clientStartPending = c.pending;
        EXPECT_EQ(static_cast<int>(DecideLeaveSilent(input)), static_cast<int>(c.action)) << c.what;
    }
}

TEST(TrayTip, Truncation)
{
    std::u16string name = u"Kelvash Online";
    EXPECT_EQ(TrayProgressTip(name, u"42%"), u"Kelvash Online: 42%");
    // The name and ": " take 16 units, so 216 units are cut to 127 and only the progress text
    // loses its end, keeping 111 of its 200 characters.
    std::u16string longText(200, u'x');
    std::u16string tip = TrayProgressTip(name, longText);
    EXPECT_EQ(tip.size(), 127u);
    EXPECT_EQ(tip.substr(0, 16), u"Kelvash Online: ");
    // 128 units are one more than fits; the next line shows that a short name comes back
    // unchanged.
    EXPECT_EQ(TrayIconTip(std::u16string(128, u'n')).size(), 127u);
    EXPECT_EQ(TrayIconTip(name), name);
    // A surrogate pair across the limit is dropped whole.
    std::u16string pair = std::u16string(126, u'a') + u"\U0001F600";
    // The text has 126 + 2 = 128 units. A plain cut at 127 would leave half of the pair, so the
    // result is one unit shorter than the limit allows.
    EXPECT_EQ(TruncateUtf16(pair, 127), std::u16string(126, u'a'));
    // A text exactly as long as the limit is not cut.
    EXPECT_EQ(TruncateUtf16(u"abc", 3), u"abc");
    EXPECT_EQ(TruncateUtf16(std::u16string(300, u'b'), kBalloonTextLimit).size(), 255u);
}
