/*
 * Feeds plain values to the launcher's decision functions and compares the answers, mostly row by
 * row from tables. The run mode found from the start command, the file name and the folder state
 * comes first, and it is an input again when the page set, the first request, the step numbers and
 * the kind of file check are chosen. The message tests cover exits, assistant reports and the
 * launcher's own posts. There state matters: DecideExit changes the flags it is given, and a post
 * ledger remembers earlier calls, so the order of those steps is part of the test.
 */
#include <gtest/gtest.h>

#include <string>

#include "foundation/utf_text.h"
#include "launcher/build_info/build_info.h"
#include "launcher/command_line.h"
#include "launcher/first_downloads/first_downloads.h"
#include "launcher/messages/message_rules.h"
#include "launcher/messages/own_posts.h"
#include "launcher/startup/run_mode.h"

TEST(ControllerRunMode, DecisionTable)
{
    // The first five columns are input, the rest the expected decision. File names compare without
    // regard to case. Launcher.tmp.exe counts as the launcher for a portable start, yet a download
    // from it gives rmUnknown. The spaces in the log texts belong to the expected value.
    struct Case {
        int rc;
        const char16_t* file;
        bool guestFile, registered, guestInFolder;
        RunMode mode;
        bool network, guest;
        const char* log;
    } cases[] = {
        // No start command.
        {rcNone, u"Launcher.exe", false, false, false, rmInstall, true, false, "rmInstall"},
        {rcNone, u"Launcher.exe", true, false, false, rmUpdate, true, true, "  Portable, rmUpdate"},
        {rcNone, u"launcher.EXE", false, true, false, rmUpdate, true, false, "rmUpdate"},
        {rcNone, u"Launcher.tmp.exe", true, false, false, rmUpdate, true, true,
         "  Portable, rmUpdate"},
        // Another file name never counts as portable.
        {rcNone, u"Setup.exe", true, false, false, rmInstall, true, false, "rmInstall"},
        {rcNone, u"Setup.exe", true, true, false, rmUpdate, true, false, "rmUpdate"},
        // Uninstall starts.
        {rcUninstall, u"Launcher.exe", false, true, false, rmUninstaller, false, false,
         "rmUninstaller"},
        {rcUninstallFrom, u"Launcher.tmp.exe", true, false, false, rmUninstaller, false, true,
         "  Portable, rmUninstaller"},
        {rcUninstallFrom, u"x.exe", true, false, false, rmUninstaller, false, false,
         "rmUninstaller"},
        {rcUninstallGuest, u"x.exe", false, false, false, rmUninstaller, false, true,
         "rmUninstaller"},
        // Client downloads need Launcher.exe and a portable or registered folder.
        {rcDownload, u"Launcher.exe", false, true, false, rmDownload, true, false, "  rmDownload"},
        {rcDownload, u"Launcher.exe", true, false, false, rmDownload, true, true,
         "  Portable,   rmDownload"},
        {rcDownload, u"Launcher.exe", false, false, false, rmUnknown, false, false, "  rmUnknown"},
        {rcDownload, u"Launcher.tmp.exe", true, true, false, rmUnknown, false, true, "  rmUnknown"},
        // Set long name: only the given folder's guest.dat counts.
        {rcSetLongName, u"x.exe", true, true, true, rmSetLongName, false, true, "rmSetLongName"},
        {rcSetLongName, u"Launcher.exe", true, true, false, rmSetLongName, false, false,
         "rmSetLongName"},
    };
    for (const Case& c : cases) {
        // launcherFileName keeps its default here, under which Launcher.exe is the launcher's own
        // name.
        RunModeInput in;
        in.rc = c.rc;
        in.ownFileName = c.file;
        in.guestFileInProgramFolder = c.guestFile;
        in.programFolderRegistered = c.registered;
        in.guestFileInInstallFolder = c.guestInFolder;
        RunModeDecision d = DetectRunMode(in);
        // Names the row in a failure by start command and file name.
        std::string label = std::to_string(c.rc) + " " + Utf16ToUtf8(c.file);
        EXPECT_EQ(d.mode, c.mode) << label;
        EXPECT_EQ(d.network, c.network) << label;
        EXPECT_EQ(d.guest, c.guest) << label;
        EXPECT_EQ(d.logText, c.log) << label;
    }
    // A configuration that names the launcher otherwise: that name is the launcher's, and
    // "Launcher.exe" is just another program.
    const struct {
        int rc;
        const char16_t* file;
        bool guestFile, registered;
        RunMode mode;
        bool guest;
    } named[] = {
        {rcNone, u"Play.exe", true, false, rmUpdate, true},
        {rcNone, u"PLAY.exe", false, false, rmInstall, false},
        {rcNone, u"Launcher.exe", true, false, rmInstall, false},
        {rcDownload, u"play.EXE", false, true, rmDownload, false},
        {rcDownload, u"Launcher.exe", true, true, rmUnknown, true},
    };
    // In the last row the guest file still makes guest true although the mode is rmUnknown,
    // whereas the same file name without a start command gives false. A download takes guest from
    // the file alone, as in the first table.
    for (const auto& c : named) {
        RunModeInput in;
        in.rc = c.rc;
        in.ownFileName = c.file;
        in.launcherFileName = u"Play.exe";
        in.guestFileInProgramFolder = c.guestFile;
        in.programFolderRegistered = c.registered;
        RunModeDecision d = DetectRunMode(in);
        EXPECT_EQ(d.mode, c.mode) << Utf16ToUtf8(c.file);
        EXPECT_EQ(d.guest, c.guest) << Utf16ToUtf8(c.file);
    }
    // Modes that work on an existing installation do not share the install pages: update and set
    // long name use set 1, the uninstaller set 2, and install and download set 0.
    EXPECT_EQ(PageSetFor(rmUpdate), 1);
    EXPECT_EQ(PageSetFor(rmSetLongName), 1);
    EXPECT_EQ(PageSetFor(rmUninstaller), 2);
    EXPECT_EQ(PageSetFor(rmInstall), 0);
    EXPECT_EQ(PageSetFor(rmDownload), 0);
}

TEST(ControllerStartArguments, SetLongNameAndClientWindow)
{
    std::u16string folder, rest;
    // The first quoted part becomes the folder without its quotes. The rest starts after the
    // separating space and keeps its quotes, because it is still a list of arguments.
    SplitSetLongNameArgument(u"\"C:\\Games\\Old\" \"New Name\" \"C:\\Games\\New\" 1", folder, rest);
    EXPECT_EQ(folder, u"C:\\Games\\Old");
    EXPECT_EQ(rest, u"\"New Name\" \"C:\\Games\\New\" 1");
    SplitSetLongNameArgument(u"\"C:\\a\" \"b\"", folder, rest);
    EXPECT_EQ(folder, u"C:\\a");
    EXPECT_EQ(rest, u"\"b\"");
    // The folder still holds C:\a from the call before, so this also shows that it is cleared when
    // no quoted part is found.
    SplitSetLongNameArgument(u"no quotes", folder, rest);
    EXPECT_EQ(folder, u"");
    EXPECT_EQ(rest, u"no quotes");
    // An unclosed quote does not count as a folder.
    SplitSetLongNameArgument(u"\"open", folder, rest);
    EXPECT_EQ(folder, u"");

    // Reads decimal digits from the start and stops at the first other character, so "42abc" gives
    // 42 and a leading space gives 0. Zero stands for no window. The largest value accepted is
    // 4294967295; one more gives 0, and so does a number of twenty digits, which would overflow 64
    // bits and must not wrap into a false handle.
    struct Case {
        const char16_t* argument;
        uintptr_t window;
    } cases[] = {{u"12345", 12345},  {u"655370 more text", 655370},
                 {u"abc", 0},        {u"", 0},
                 {u"42abc", 42},     {u"4294967295", 4294967295u},
                 {u"4294967296", 0}, {u"99999999999999999999", 0},
                 {u" 12", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ParseClientWindowArgument(c.argument), c.window) << Utf16ToUtf8(c.argument);
}

TEST(ControllerStartRules, KbPackageTable)
{
    // The version picks the package, and the last two inputs pick its variant. In these rows a
    // server gets a package only on x64, and then the server flag is set. Versions 6.0, 5.1 and
    // 10.0 give an empty name, meaning there is nothing to install.
    struct Case {
        int major, minor;
        bool workstation, x64;
        const char* name;
        bool server;
    } cases[] = {
        {6, 1, true, true, "Windows6.1-KB2999226-x64.msu", false},
        {6, 1, true, false, "Windows6.1-KB2999226-x86.msu", false},
        {6, 1, false, true, "Windows6.1-KB2999226-x64.msu", true},
        {6, 1, false, false, "", false},
        {6, 2, true, true, "Windows8-RT-KB2999226-x64.msu", false},
        {6, 2, true, false, "Windows8-RT-KB2999226-x86.msu", false},
        {6, 2, false, true, "Windows8-RT-KB2999226-x64.msu", true},
        {6, 3, true, false, "Windows8.1-KB2999226-x86.msu", false},
        {6, 3, false, true, "Windows8.1-KB2999226-x64.msu", true},
        {6, 3, false, false, "", false},
        {6, 0, true, false, "", false},
        {5, 1, true, false, "", false},
        {10, 0, true, true, "", false},
    };
    // The package name and the server flag are checked separately, since the flag decides later
    // which base address is used.
    for (const Case& c : cases) {
        KbChoice k = ChooseKbPackage(c.major, c.minor, c.workstation, c.x64);
        EXPECT_EQ(k.fileName, c.name) << c.major << "." << c.minor << c.workstation << c.x64;
        EXPECT_EQ(k.server, c.server) << c.major << "." << c.minor;
    }
    // The flag selects the second base address for servers and the first for workstations. If the
    // chosen base or the file name is empty the whole URL is empty, so a caller cannot end up with
    // a bare file name or a bare folder.
    KbChoice server = ChooseKbPackage(6, 1, false, true);
    EXPECT_EQ(KbPackageUrl(server, "http://w/", "http://s/"),
              "http://s/Windows6.1-KB2999226-x64.msu");
    EXPECT_EQ(KbPackageUrl(ChooseKbPackage(6, 1, true, true), "http://w/", "http://s/"),
              "http://w/Windows6.1-KB2999226-x64.msu");
    EXPECT_EQ(KbPackageUrl(server, "http://w/", ""), "");
    EXPECT_EQ(KbPackageUrl(ChooseKbPackage(10, 0, true, true), "http://w/", "http://s/"), "");
    EXPECT_EQ(UcrtProbeLibraries().size(), 4u);
}

TEST(ControllerStartRules, CifRegPathAndAppId)
{
    uint32_t crc = 0x11223344;
    // The checksum is stored lowest byte first: 0x11223344 becomes 44 33 22 11.
    EXPECT_EQ(CifContent(crc), std::string("\x44\x33\x22\x11", 4));
    EXPECT_TRUE(CifMatches(std::string("\x44\x33\x22\x11", 4), crc));
    // The length must be exactly four. An extra zero byte or a missing byte fails, and empty
    // content does not match even a checksum of 0.
    EXPECT_FALSE(CifMatches(std::string("\x44\x33\x22\x11\x00", 5), crc));
    EXPECT_FALSE(CifMatches(std::string("\x44\x33\x22", 3), crc));
    EXPECT_FALSE(CifMatches("", 0));
    EXPECT_FALSE(CifMatches(std::string("\x44\x33\x22\x12", 4), crc));

    // Cuts at the last backslash. Without one, or with one only at the very start, the path stays
    // as it is, so these inputs do not turn into an empty key path.
    EXPECT_EQ(RegPathParent(u"SOFTWARE\\Publisher\\Game"), u"SOFTWARE\\Publisher");
    EXPECT_EQ(RegPathParent(u"Game"), u"Game");
    EXPECT_EQ(RegPathParent(u"\\Game"), u"\\Game");

    // The number is printed as signed 32 bits: 0x80000001 is 2147483649, and less 4294967296 that
    // is -2147483647. The text would change if the value were printed unsigned.
    EXPECT_EQ(AppIdText(u"The Game", 0x80000001u), u"AppID_The Game_-2147483647");
    EXPECT_EQ(AppIdText(u"G", 12345), u"AppID_G_12345");
    // The leading space and the quotes are part of the result, so it can be appended to a command
    // line even when the name contains spaces.
    EXPECT_EQ(AppIdArgument(u"AppID_G_1"), u" -appID \"AppID_G_1\"");
}

TEST(ControllerStartRules, VirtualStoreFolder)
{
    const std::u16string local = u"C:\\Users\\u\\AppData\\Local";
    struct Case {
        const char16_t* local;
        const char16_t* folder;
        const char16_t* result;
    } cases[] = {
        {local.c_str(), u"C:\\Games\\The Game",
         u"C:\\Users\\u\\AppData\\Local\\VirtualStore\\Games\\The Game"},
        {local.c_str(), u"D:\\G\\", u"C:\\Users\\u\\AppData\\Local\\VirtualStore\\G"},
        // Nothing to remove: short folder, drive only, no drive (UNC), no local folder, "..".
        {local.c_str(), u"C:\\", u""},
        {local.c_str(), u"C:\\\\\\", u""},
        {local.c_str(), u"\\\\server\\share\\game", u""},
        {u"", u"C:\\Games\\G", u""},
        {u"C:", u"C:\\Games\\G", u""},
        {local.c_str(), u"C:\\Games\\..\\..\\Windows", u""},
        {local.c_str(), u"C:\\..", u""},
    };
    // The rows with ".." matter because the path would climb out of the store:
    // VirtualStore\Games\..\..\Windows is the Windows folder directly under Local, and C:\.. would
    // give Local itself. An empty result keeps both from being named for removal.
    for (const Case& c : cases)
        EXPECT_EQ(VirtualStoreFolder(c.local, c.folder), c.result) << Utf16ToUtf8(c.folder);
}

TEST(ControllerFirstRequest, Choice)
{
    // The checks have an order. A missing runtime asks for the KB package whatever the mode. After
    // that only an install outside single page mode asks for the license, and the remaining rows
    // go straight to the update XML.
    struct Case {
        bool ucrt;
        RunMode mode;
        bool single;
        FirstRequest request;
    } cases[] = {
        {false, rmInstall, false, FirstRequest::KB},
        {false, rmUpdate, true, FirstRequest::KB},
        {true, rmInstall, false, FirstRequest::License},
        {true, rmInstall, true, FirstRequest::UpdateXml},
        {true, rmUpdate, false, FirstRequest::UpdateXml},
        {true, rmDownload, false, FirstRequest::UpdateXml},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChooseFirstRequest(c.ucrt, c.mode, c.single), c.request)
            << c.ucrt << c.mode << c.single;
}

TEST(ControllerFirstRequest, LicenseText)
{
    // The markup is replaced after the XML has been decoded, which is why the CDATA and the
    // escaped form give the same text: <br/> becomes a line break and &nbsp; a space. The root may
    // have any name, but LICENSE must be its child and in capitals. Outer spaces are kept. Empty
    // text, a nested element or an unclosed root counts as failure.
    struct Case {
        const char* body;
        bool ok;
        const char* text;
    } cases[] = {
        {"<doc><LICENSE><![CDATA[one<br/>two&nbsp;three]]></LICENSE></doc>", true,
         "one\ntwo three"},
        {"<doc><LICENSE>one&lt;br/&gt;two&amp;nbsp;three</LICENSE></doc>", true, "one\ntwo three"},
        {"<any name=\"x\"><other/><LICENSE>  spaced  </LICENSE></any>", true, "  spaced  "},
        // The root itself named LICENSE has no LICENSE child.
        {"<LICENSE>text</LICENSE>", false, ""},
        {"<doc><LICENSE></LICENSE></doc>", false, ""},
        {"<doc><LICENSE><b>x</b></LICENSE></doc>", false, ""},
        {"<doc><license>x</license></doc>", false, ""},
        {"<doc><LICENSE>x</LICENSE>", false, ""},
        {"", false, ""},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a failing row cannot pass or fail because of text left by
        // the row before.
        std::string text;
        EXPECT_EQ(ExtractLicenseText(c.body, std::string(c.body).size(), text), c.ok) << c.body;
        EXPECT_EQ(text, c.text) << c.body;
    }
}

TEST(ControllerMessages, ExitDecision)
{
    // The three flags after the action are the state expected after the call, not before it.
    struct Case {
        ExitState before;
        uintptr_t wParam;
        ExitAction action;
        bool clientStarted, exitRequested, silentFinished;
        const char* log;
    };
    // Builds the state before the message from the five flags that the rows vary. The client start
    // is pending in all of them.
    auto S = [](bool byClient, bool tray, bool started, bool exitReq, bool silent) {
        ExitState s;
        s.runByClient = byClient;
        s.tray = tray;
        s.clientStarted = started;
        s.exitRequested = exitReq;
        s.silentFinished = silent;
        s.clientStartPending = true;
        return s;
    };
    // Value 0 sets clientStarted and 1 sets exitRequested. Value 2 sets exitRequested as well as
    // silentFinished, as the row with the finish text shows: its state starts with both false and
    // ends with both true. In the tray an exit request alone stays, and the later client start
    // then finishes the run.
    Case cases[] = {
        // Not started by the client, outside the tray: every request ends the run.
        {S(false, false, false, false, false), 0, ExitAction::Finish, true, false, false,
         "Exit .. runThread"},
        {S(false, false, false, false, false), 1, ExitAction::Finish, false, true, false,
         "Exit .. silentDownload"},
        // In the tray: the menu's exit waits for the client start.
        {S(false, true, false, false, false), 1, ExitAction::Stay, false, true, false,
         "Exit .. silentDownload"},
        {S(false, true, false, true, false), 0, ExitAction::Finish, true, true, false,
         "Exit .. runThread"},
        {S(false, true, true, false, false), 2, ExitAction::ShowBalloon, true, true, true,
         "Exit .. silentDownload_finish"},
        // Started by the client: ends at once unless a tray download has finished.
        {S(true, true, false, false, false), 1, ExitAction::Finish, false, true, false,
         "Exit .. silentDownload"},
        {S(true, true, false, false, true), 1, ExitAction::ShowBalloon, false, true, true,
         "Exit .. silentDownload"},
        {S(true, false, false, false, true), 1, ExitAction::Finish, false, true, true,
         "Exit .. silentDownload"},
        // Another value changes no flag.
        {S(false, true, false, false, false), 7, ExitAction::Stay, false, false, false, nullptr},
    };
    for (Case& c : cases) {
        // DecideExit changes the state it gets, so it works on a copy and the row keeps its
        // starting values.
        ExitState state = c.before;
        ExitDecision d = DecideExit(state, c.wParam);
        EXPECT_EQ(d.action, c.action) << c.wParam;
        EXPECT_EQ(state.clientStarted, c.clientStarted);
        EXPECT_EQ(state.exitRequested, c.exitRequested);
        EXPECT_EQ(state.silentFinished, c.silentFinished);
        // An unknown value has no log text, which is reported as a null pointer that a caller has
        // to check before printing.
        if (c.log)
            EXPECT_STREQ(d.logText, c.log);
        else
            EXPECT_EQ(d.logText, nullptr);
    }
}

TEST(ControllerMessages, AssistantTexts)
{
    // The second number is appended only in the row where it is not 0, as the system's last error.
    // Code 6 has no name of its own here, and values outside the known range, such as 15 and -1,
    // also read as Unknown.
    EXPECT_EQ(AssistantResultLogText(0, 0), " .. OK");
    EXPECT_EQ(AssistantResultLogText(5, 0), " .. error: CntCreateUninstallRegPath");
    EXPECT_EQ(AssistantResultLogText(6, 0), " .. error: Unknown");
    EXPECT_EQ(AssistantResultLogText(11, 5), " .. error: CntOpenPipe, GetLastError() = 5");
    EXPECT_EQ(AssistantResultLogText(14, 0), " .. error: CntKillProcess");
    EXPECT_EQ(AssistantResultLogText(RefusedTarget, 0), " .. error: RefusedTarget");
    EXPECT_EQ(AssistantResultLogText(15, 0), " .. error: Unknown");
    EXPECT_EQ(AssistantResultLogText(-1, 0), " .. error: Unknown");
    // An unknown command still gives a printable text here, while AssistantCommandName returns
    // null for one. The two cannot be swapped without adding a null check.
    EXPECT_STREQ(AssistantStartText(4), "::eLauncherCmd_GetRights .. OK");
    EXPECT_STREQ(AssistantStartText(6), " .. error: unknown eLauncherCmd");
    EXPECT_STREQ(AssistantStartText(9), " .. error: unknown eLauncherCmd");
    EXPECT_STREQ(AssistantCommandName(8), "eLauncherCmd_SetLongName");
    EXPECT_EQ(AssistantCommandName(0), nullptr);
    EXPECT_EQ(AssistantCommandName(9), nullptr);
}

TEST(ControllerMessages, WorkResultTable)
{
    // The columns are the reported command, its result and the command now awaited. Success alone
    // is not enough: command 1 with result 0 fails if 4 is awaited, and command 3 is ignored if 1
    // is. Some failures do not stop the run: command 5 with result 1 still starts the download,
    // and 7 finishes even with 14. For command 3 only 14 has a box of its own; 8 goes to the
    // result page.
    struct Case {
        int command, result, current;
        WorkAction action;
    } cases[] = {
        {1, 0, 1, WorkAction::CreateIconsAndPrepareFolder},
        {1, 6, 1, WorkAction::NoFreeSlotBox},
        {1, 4, 1, WorkAction::InstallFailedBox},
        {1, 0, 4, WorkAction::InstallFailedBox},
        {2, 0, 2, WorkAction::KBInstalled},
        {2, 15, 2, WorkAction::KBFailedBox},
        {3, 0, 3, WorkAction::UninstallResultPage},
        {3, 8, 3, WorkAction::UninstallResultPage},
        {3, 14, 3, WorkAction::KillFailedBox},
        {3, 0, 1, WorkAction::Nothing},
        {4, 0, 4, WorkAction::StartWork},
        {4, 4, 4, WorkAction::RightsFailedBox},
        {5, 0, 5, WorkAction::UpdateIconsThenDownload},
        {5, 1, 5, WorkAction::StartDownload},
        {7, 14, 7, WorkAction::Finish},
        {8, 0, 8, WorkAction::FinishSetLongName},
        {8, 9, 8, WorkAction::SetLongNameFailedBox},
        {0, 0, 0, WorkAction::UnknownCommand},
        {9, 0, 9, WorkAction::UnknownCommand},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideWorkResult(c.command, c.result, c.current), c.action)
            << c.command << "/" << c.result << "/" << c.current;
}

TEST(ControllerMessages, ForeignMessagesAreRefused)
{
    // A link as constructed has no run pending, so both kinds of report are refused whatever
    // process or command they name.
    AssistantLink idle;
    EXPECT_EQ(CheckAssistantInit(idle, 1234, 0), AssistantMessageCheck::NotPending);
    EXPECT_EQ(CheckAssistantWorkResult(idle, 4), AssistantMessageCheck::NotPending);

    AssistantLink link;
    // A connection report is accepted only if its process is both the one that was started and the
    // one at the other end of the pipe, so the test sets the two alike first.
    link.runPending = true;
    link.startedProcessId = 1234;
    link.pipeClientProcessId = 1234;
    link.command = eLauncherCmd_GetRights;
    EXPECT_EQ(CheckAssistantInit(link, 1234, 0), AssistantMessageCheck::Accept);
    EXPECT_EQ(CheckAssistantInit(link, 4, 0), AssistantMessageCheck::WrongProcess);
    // Process 0 is refused like any other wrong number.
    EXPECT_EQ(CheckAssistantInit(link, 0, 0), AssistantMessageCheck::WrongProcess);
    // An error report carries an error number in wParam: accepted, never opened as a process.
    EXPECT_EQ(CheckAssistantInit(link, 5, CntOpenPipe), AssistantMessageCheck::Accept);
    // A second connection report, even from the right process, would send the command twice.
    link.connected = true;
    EXPECT_EQ(CheckAssistantInit(link, 1234, 0), AssistantMessageCheck::NotPending);
    // Takes back the connected flag first, as it would give NotPending and hide the result for the
    // process that differs on the pipe.
    link.connected = false;
    link.pipeClientProcessId = 999;
    EXPECT_EQ(CheckAssistantInit(link, 1234, 0), AssistantMessageCheck::WrongProcess);

    // The pipe process is still the wrong one at this point, yet the report is accepted: work
    // results are checked against the awaited command, not the process. Progress is let through as
    // well, since it arrives while another command is running.
    EXPECT_EQ(CheckAssistantWorkResult(link, eLauncherCmd_GetRights),
              AssistantMessageCheck::Accept);
    EXPECT_EQ(CheckAssistantWorkResult(link, eLauncherCmd_Progress), AssistantMessageCheck::Accept);
    EXPECT_EQ(CheckAssistantWorkResult(link, eLauncherCmd_InstallKB),
              AssistantMessageCheck::WrongCommand);

    // A count must be even, not negative and at most 2046, which is 1023 units of two bytes. The
    // type is signed so that -2 is refused as negative and not seen as a huge size.
    struct Count {
        intptr_t bytes;
        bool ok;
    } counts[] = {{0, true},     {2, true},  {2046, true}, {2047, false},
                  {2048, false}, {3, false}, {-2, false},  {1 << 20, false}};
    for (const Count& c : counts)
        EXPECT_EQ(IsAcceptableTaskByteCount(c.bytes), c.ok) << c.bytes;
}

TEST(ControllerBuildInfo, StepNumbers)
{
    // Install, icons page skipped, guest, no extra applications: 1 2, preparation 3, 4, 5.
    StepNumberInput in;
    // The map in the result leads from a page's number to the step shown on it. Progress has a
    // step but no entry in the map, which is why step 3 is missing there.
    in.mode = rmInstall;
    in.skipIconsPage = true;
    in.guest = true;
    StepNumbers s = ComputeStepNumbers(in);
    EXPECT_EQ(s.pages, (std::map<int, int>{{1, 1}, {2, 2}, {3, 4}, {4, 5}}));
    EXPECT_EQ(s.progressStepNumber, 3);
    EXPECT_EQ(s.totalSteps, 5);

    // Install with icons page, standard install, four extra applications (two pages).
    in = StepNumberInput();
    // Starts from a fresh input, so guest and the skipped icons page from the first case do not
    // carry over.
    in.mode = rmInstall;
    in.extPageCount = ExtAppPageCount(4);
    s = ComputeStepNumbers(in);
    // The steps missing from the map are 4 and 5 for the two extra application pages and 7 for the
    // progress. Page numbers do not follow the order shown: page 8 is step 3, and page 9 is step
    // 6.
    EXPECT_EQ(s.pages, (std::map<int, int>{{1, 1}, {2, 2}, {8, 3}, {9, 6}, {3, 8}, {4, 9}}));
    EXPECT_EQ(s.firstExtPage, 4);
    EXPECT_EQ(s.progressStepNumber, 7);
    EXPECT_EQ(s.totalSteps, 9);

    // Update with two extra applications and removed icons: 1, assistant 2, 3, 4, launch 5.
    in = StepNumberInput();
    in.mode = rmUpdate;
    in.removedIcons = true;
    in.extPageCount = ExtAppPageCount(2);
    s = ComputeStepNumbers(in);
    // The single extra page takes step 1 and the progress step 3. The launch is step 5 without a
    // page of its own, so it appears only in lastStepNumber and the total.
    EXPECT_EQ(s.pages, (std::map<int, int>{{9, 2}, {3, 4}}));
    EXPECT_EQ(s.firstExtPage, 1);
    EXPECT_EQ(s.progressStepNumber, 3);
    EXPECT_EQ(s.lastStepNumber, 5);
    EXPECT_EQ(s.totalSteps, 5);

    // A guest update never counts the assistant page.
    in.guest = true;
    // Only guest has changed, so page 9 drops out and the total falls from 5 to 4.
    EXPECT_EQ(ComputeStepNumbers(in).totalSteps, 4);

    // Single page and the other modes: one step.
    in = StepNumberInput();
    in.mode = rmInstall;
    // Single page mode leaves the map empty but still counts one step, so the total does not
    // become 0.
    in.singlePageMode = true;
    EXPECT_EQ(ComputeStepNumbers(in).totalSteps, 1);
    EXPECT_TRUE(ComputeStepNumbers(in).pages.empty());
    in.singlePageMode = false;
    in.mode = rmUninstaller;
    EXPECT_EQ(ComputeStepNumbers(in).totalSteps, 1);

    // Three applications fit on a page and a started page counts in full: 3 need one page, 4 need
    // two and 7 need three.
    EXPECT_EQ(ExtAppPageCount(0), 0);
    EXPECT_EQ(ExtAppPageCount(1), 1);
    EXPECT_EQ(ExtAppPageCount(3), 1);
    EXPECT_EQ(ExtAppPageCount(4), 2);
    EXPECT_EQ(ExtAppPageCount(7), 3);
}

TEST(ControllerBuildInfo, CheckKindAndDeletion)
{
    // A fast check needs all three: update mode, the switch and a previous state that was loaded;
    // if one is missing the check is full. In download mode the switch does not matter, and the
    // pending task decides between adding packages and waiting.
    struct Case {
        RunMode mode;
        bool fast, previous, task;
        CheckKind kind;
    } cases[] = {
        {rmUpdate, true, true, false, CheckKind::Fast},
        {rmUpdate, true, false, false, CheckKind::Full},
        {rmUpdate, false, true, false, CheckKind::Full},
        {rmInstall, false, false, false, CheckKind::Full},
        {rmDownload, true, true, false, CheckKind::WaitForTask},
        {rmDownload, false, false, true, CheckKind::AddPackages},
    };
    for (const Case& c : cases) {
        CheckKindInput in;
        in.mode = c.mode;
        in.fastSwitch = c.fast;
        in.previousLoaded = c.previous;
        in.clientTaskPending = c.task;
        EXPECT_EQ(ChooseCheckKind(in), c.kind) << c.mode << c.fast << c.previous << c.task;
    }
    // The chosen folder of an install may hold the user's own files.
    EXPECT_FALSE(CheckerMayDelete(rmInstall, false, true));
    // Of the four calls only this one allows deletion. The two below change one flag each, and
    // either change is enough to forbid it.
    EXPECT_TRUE(CheckerMayDelete(rmUpdate, false, true));
    EXPECT_FALSE(CheckerMayDelete(rmUpdate, true, true));
    EXPECT_FALSE(CheckerMayDelete(rmUpdate, false, false));

    // Both conditions must hold: a folder below the drive root and XML that is not empty.
    EXPECT_TRUE(MaySaveUpdateXml(u"C:\\G", "<u/>"));
    EXPECT_FALSE(MaySaveUpdateXml(u"C:\\", "<u/>"));
    EXPECT_FALSE(MaySaveUpdateXml(u"C:\\G", ""));
}

TEST(ControllerBuildInfo, ExternalAppPaths)
{
    // Only a relative path with backslashes and real names between them is allowed. Refused are a
    // drive, a leading slash of either kind, an empty part as in a\\x.exe, and parts made of dots,
    // even three. The colon rule also covers x.exe:stream, which on NTFS names a second stream of
    // the file.
    struct Case {
        const char16_t* exec;
        bool ok;
    } cases[] = {{u"tools\\setup.exe", true}, {u"setup.exe", true},
                 {u"a\\b\\c.exe", true},      {u"..\\x.exe", false},
                 {u"a\\..\\x.exe", false},    {u"C:\\x.exe", false},
                 {u"\\x.exe", false},         {u"/x.exe", false},
                 {u"a\\\\x.exe", false},      {u"", false},
                 {u"a/../x.exe", false},      {u"x.exe:stream", false},
                 {u"a\\..", false},           {u"...\\x.exe", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsAllowedExternalAppPath(c.exec), c.ok) << Utf16ToUtf8(c.exec);
}

TEST(ControllerMessages, UnpackErrorText)
{
    // The format knows %s for the file and %% for a percent sign.
    const std::u16string format = u"Unable to unpack %s\nFree 100%% of the disk.";
    // The file name alone is shown, without its folder. Code 0 adds no lines about the error.
    EXPECT_EQ(UnpackErrorText(u"C:\\Game\\data\\a.dat", 0, format, u"Code", u"System", u""),
              u"Unable to unpack a.dat\nFree 100% of the disk.");
    // A path that ends in a backslash has no file name, so it is shown whole. The line break at
    // the end of the system's message is removed.
    EXPECT_EQ(
        UnpackErrorText(u"C:\\Game\\", 112, u"%s", u"Error code", u"System message",
                        u"There is not enough space on the disk.\r\n"),
        u"C:\\Game\\\nError code: 112\n\nSystem message:\nThere is not enough space on the disk.");
    // A code the system has no text for gives only the number; a second "%s" stays as written.
    EXPECT_EQ(UnpackErrorText(u"x.dat", -5, u"%s %s", u"Code", u"System", u""),
              u"x.dat %s\nCode: -5\n");
}

TEST(ControllerMessages, OwnPostsAreTakenOnceEach)
{
    OwnPostLedger ledger;
    // One post with wParam 0 and two identical ones with wParam 2; equal posts are counted, not
    // merged.
    ASSERT_TRUE(ledger.Record(0x9DC, 0, 0));
    ASSERT_TRUE(ledger.Record(0x9DC, 2, 0));
    ASSERT_TRUE(ledger.Record(0x9DC, 2, 0));
    struct Case {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
        bool taken;
    };
    // The rows share one ledger and depend on their order. The first three must take nothing, or
    // the fourth would no longer find its record.
    const Case cases[] = {
        {0x9DD, 0, 0, false}, // never posted
        {0x9DC, 1, 0, false}, // another wParam
        {0x9DC, 0, 1, false}, // another lParam
        {0x9DC, 0, 0, true},  {0x9DC, 0, 0, false}, // once only
        {0x9DC, 2, 0, true},  {0x9DC, 2, 0, true},  {0x9DC, 2, 0, false}, // as often as posted
    };
    for (const Case& c : cases)
        EXPECT_EQ(ledger.Take(c.message, c.wParam, c.lParam), c.taken)
            << std::hex << c.message << " " << c.wParam << " " << c.lParam;
}

TEST(ControllerMessages, FullLedgerRefusesToRecord)
{
    OwnPostLedger ledger;
    // Different values for wParam fill the ledger up to its limit.
    for (size_t i = 0; i < OwnPostLedger::kMaxRecords; ++i)
        ASSERT_TRUE(ledger.Record(0xA0E, i, 0));
    // Repeats the first record exactly. It is refused all the same, so an equal post needs a place
    // of its own.
    EXPECT_FALSE(ledger.Record(0xA0E, 0, 0));
    // Taking one record frees its place, and the next one can be stored again.
    EXPECT_TRUE(ledger.Take(0xA0E, 5, 0));
    EXPECT_TRUE(ledger.Record(0xA0E, 5, 0));
}
