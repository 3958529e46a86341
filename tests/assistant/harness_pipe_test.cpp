// The assistant's start, connection and command reading, with the harness as the launcher.
#include "launcher_harness_win.h"

#include <gtest/gtest.h>

// The start is done step by step here instead of through RunCommand, so that the init message can
// be checked before a command is written. The pipe has to exist before the start: a start without
// one ends in CntOpenPipe.
TEST(AssistantPipe, InitResultCarriesProcessIdAndLogRecordsTheConnection)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.CreatePipe());
    ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
    // lParam holds the assistant's error code, 0 on success. On a failed connection wParam holds
    // the system error instead of the process id.
    EXPECT_EQ(init.lParam, 0);
    EXPECT_NE(init.wParam, 0u);

    int32_t command = eLauncherCmd_Progress; // no command: nothing runs
    AssistantCommandRecord record{};
    // On the pipe a request is four bytes of command number followed by the fixed-size record.
    ASSERT_TRUE(harness.Write(&command, 4));
    ASSERT_TRUE(harness.Write(&record, sizeof record));
    ASSERT_TRUE(harness.WaitForExit(30000));
    EXPECT_TRUE(harness.PeerEndedPipe());

    std::string log = harness.ReadLog();
    std::string fileName =
        Narrow(harness.AssistantPath().substr(harness.AssistantPath().rfind(L'\\') + 1));
    // Exactly 31 characters stand before this text, so the check also pins the length of what
    // precedes it on the first line. A missing text gives npos and fails too.
    EXPECT_EQ(log.find(" Kelvash started "), 31u) << log;
    // The pipe's name ends in the file name of the assistant's own program, so the expected text
    // is built from AssistantPath.
    EXPECT_NE(log.find("OpenPipe '\\\\.\\pipe\\launcher_" + fileName + "' - ok\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Pipe closed\r\n"), std::string::npos) << log;
    // The assistant has already ended here, so it can send no further message after this check.
    for (const HarnessMessage& m : harness.Messages())
        EXPECT_NE(m.message, static_cast<UINT>(eWindowsMessage_KelvashWorkResult))
            << "no result for command 6";
}

TEST(AssistantPipe, CancelReceivedAsTheCommandRunsNothing)
{
    CLauncherHarness harness;
    AssistantCommandRecord record{};
    EXPECT_EQ(harness.RunCommand(eLauncherCmd_Cancel, &record, {}, 3000), -1);
    std::string log = harness.ReadLog();
    // "Pipe closed" and the line end make 11 + 2 = 13 characters, so this is the last line and
    // nothing was logged after it.
    EXPECT_EQ(log.substr(log.size() - 13), "Pipe closed\r\n");
}

TEST(AssistantPipe, UnknownCommandGives13)
{
    CLauncherHarness harness;
    AssistantCommandRecord record{};
    EXPECT_EQ(harness.RunCommand(42, &record), UnknownPipeCmd);
    HarnessMessage result;
    // RunCommand has already received the result, so a limit of 0 is enough to find it again and
    // read its wParam, the command number.
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashWorkResult, 0, result));
    EXPECT_EQ(result.wParam, 42u);
    EXPECT_TRUE(harness.PeerEndedPipe());
    EXPECT_NE(harness.ReadLog().find("setLastAssistantError: error = 13"), std::string::npos);
}

TEST(AssistantPipe, TruncatedRecordGives12)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.CreatePipe());
    ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
    int32_t command = eLauncherCmd_GetRights;
    char part[100] = {};
    ASSERT_TRUE(harness.Write(&command, 4));
    ASSERT_TRUE(harness.Write(part, sizeof part));
    // Waits until the assistant has read all 104 bytes written. Closing the pipe earlier could
    // discard unread ones, and the test would no longer cut the record at a known place.
    FlushFileBuffers(harness.Pipe());
    harness.ClosePipe(); // the launcher goes away mid-record
    HarnessMessage result;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashWorkResult, 30000, result));
    EXPECT_EQ(result.wParam, 4u);
    EXPECT_EQ(result.lParam, CntReadPipe);
    EXPECT_TRUE(harness.WaitForExit(30000));
}

TEST(AssistantPipe, OversizedIconCountGives12)
{
    CLauncherHarness harness;
    AssistantCommandRecord record{};
    // The count is 1,073,741,824 while no icons are passed. The assistant has to reject the number
    // itself, with the same code as for a record cut short.
    record.nIconCount = 0x40000000;
    EXPECT_EQ(harness.RunCommand(eLauncherCmd_IconUpdate, &record), CntReadPipe);
}

TEST(AssistantPipe, MissingPipeGivesOpenPipeError)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
    EXPECT_EQ(init.lParam, CntOpenPipe);
    EXPECT_EQ(init.wParam, static_cast<WPARAM>(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(harness.WaitForExit(30000));
    EXPECT_NE(harness.ReadLog().find("' - fail\r\n"), std::string::npos);
}

TEST(AssistantPipe, BusyPipeGivesOpenPipeError)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.CreatePipe());
    std::wstring fileName =
        harness.AssistantPath().substr(harness.AssistantPath().rfind(L'\\') + 1);
    // Takes the pipe's client end before the assistant starts, so the name exists but cannot be
    // opened a second time.
    HANDLE squatter =
        CreateFileW((L"\\\\.\\pipe\\launcher_" + fileName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(squatter, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(harness.StartWithWindow(harness.Window()));
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 90000, init));
    EXPECT_EQ(init.lParam, CntOpenPipe);
    // Only a non-zero system error is required here, unlike ERROR_FILE_NOT_FOUND for a missing
    // pipe.
    EXPECT_NE(init.wParam, 0u);
    EXPECT_TRUE(harness.WaitForExit(30000));
    // The handle stays open until the assistant has ended; closing it sooner would change the
    // state under test.
    CloseHandle(squatter);
}

TEST(AssistantPipe, ServerThatDoesNotOwnTheWindowIsRefused)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.CreatePipe());
    // A window of another process: the desktop window.
    ASSERT_TRUE(harness.StartWithWindow(GetDesktopWindow()));
    ASSERT_TRUE(harness.WaitForExit(30000));
    // The refusal is shown by the log alone: no message may reach the harness, not even an init
    // error.
    EXPECT_TRUE(harness.Messages().empty());
    EXPECT_TRUE(harness.PeerEndedPipe());
    EXPECT_NE(harness.ReadLog().find("Pipe server does not own the launcher window"),
              std::string::npos);
}

TEST(AssistantPipe, WrongArgumentCountEndsSilently)
{
    // No argument and two arguments, each with a new harness so that messages and log start empty.
    for (const wchar_t* arguments : {L"", L"1 2"}) {
        CLauncherHarness harness;
        harness.PrepareAssistant();
        ASSERT_TRUE(harness.CreatePipe());
        ASSERT_TRUE(harness.Start(arguments));
        ASSERT_TRUE(harness.WaitForExit(30000));
        EXPECT_TRUE(harness.Messages().empty());
        // The log lies beside the program under its full name plus ".log". Its absence shows that
        // the assistant ended before opening it.
        EXPECT_FALSE(PathExists(harness.AssistantPath() + L".log"));
    }
}

// Wine has no elevation and reports every user as an active administrator, so the refusal is
// shown through the test build's seam.
TEST(AssistantPipe, NotAdministratorSendsNotAdminThroughTestSeam)
{
    CLauncherHarness harness;
    harness.PrepareAssistant();
    ASSERT_TRUE(harness.CreatePipe());
    SetEnvironmentVariableW(L"KELVASH_TEST_NOT_ADMIN", L"1");
    bool started = harness.StartWithWindow(harness.Window());
    // The assistant got its copy of the environment when it was started, so the variable can go at
    // once. It is removed before the assertion, because a failed assertion returns and would leave
    // it set for later tests.
    SetEnvironmentVariableW(L"KELVASH_TEST_NOT_ADMIN", nullptr);
    ASSERT_TRUE(started);
    HarnessMessage message;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashNotAdmin, 30000, message));
    EXPECT_EQ(message.wParam, 0u);
    EXPECT_EQ(message.lParam, 0);
    EXPECT_TRUE(harness.WaitForExit(30000));
    // One message in all: no init result comes before or after the refusal.
    EXPECT_EQ(harness.Messages().size(), 1u);
}

TEST(AssistantPipe, ProductionBuildHasNoTestSeams)
{
    CLauncherHarness harness;
    // With false the harness prepares the production build. The same variable as in the test above
    // must then have no effect, so an ordinary init result is expected.
    harness.PrepareAssistant(false);
    ASSERT_TRUE(harness.CreatePipe());
    SetEnvironmentVariableW(L"KELVASH_TEST_NOT_ADMIN", L"1");
    bool started = harness.StartWithWindow(harness.Window());
    SetEnvironmentVariableW(L"KELVASH_TEST_NOT_ADMIN", nullptr);
    ASSERT_TRUE(started);
    HarnessMessage init;
    ASSERT_TRUE(harness.WaitForMessage(eWindowsMessage_KelvashInitResult, 30000, init));
    EXPECT_EQ(init.lParam, 0);
    // No command was written; closing the pipe is what lets the waiting assistant end.
    harness.ClosePipe();
    EXPECT_TRUE(harness.WaitForExit(30000));
}
