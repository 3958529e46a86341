// The operating-system update command with a stand-in for the system's update installer.
#include "launcher_harness_win.h"

#include <gtest/gtest.h>

namespace {

// The package path is only named here, never created, so a test that writes no package gets the
// missing-package case.
struct UpdateRun {
    CLauncherHarness harness;
    std::wstring standin;
    std::wstring package;

    UpdateRun()
    {
        // Must come first: the run folder has no path until the assistant is prepared, and both
        // paths below are built from it.
        harness.PrepareAssistant();
        standin = harness.RunFolder() + L"\\installer.exe";
        CopyFileW(UnixToWinePath(UPDATE_INSTALLER_STANDIN).c_str(), standin.c_str(), FALSE);
        package = harness.RunFolder() + L"\\KB2999226.msu";
    }

    int Run(bool cancel = false)
    {
        // The assistant is started without an environment block of its own, so it inherits this
        // variable. It is set just before the start and removed afterwards, so later runs in this
        // test program don't see it.
        SetEnvironmentVariableW(L"KELVASH_TEST_UPDATE_INSTALLER", standin.c_str());
        int result = harness.RunCommand(eLauncherCmd_InstallKB, nullptr, {}, 60000, cancel);
        SetEnvironmentVariableW(L"KELVASH_TEST_UPDATE_INSTALLER", nullptr);
        return result;
    }

    // Returns an empty string when the log can't be opened, which callers read as "not started
    // yet". A single read is made, so at most the first 4096 bytes are returned.
    std::string StandinLog()
    {
        HANDLE file =
            CreateFileW((harness.RunFolder() + L"\\update_installer_standin.log").c_str(),
                        GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return std::string();
        char buffer[4096];
        DWORD got = 0;
        ReadFile(file, buffer, sizeof buffer, &got, nullptr);
        CloseHandle(file);
        return std::string(buffer, got);
    }
};

} // namespace

TEST(AssistantUpdate, MissingPackageGives15)
{
    UpdateRun run;
    EXPECT_EQ(run.Run(), CntRunKB);
    // The progress still runs to 100 when the command fails.
    EXPECT_EQ(run.harness.Progress(), (std::vector<int>{0, 100}));
    std::string log = run.harness.ReadLog();
    EXPECT_NE(log.find("The package was not copied, the update installer was not started"),
              std::string::npos)
        << log;
}

TEST(AssistantUpdate, ExitCodes)
{
    struct Row {
        const char* content;
        int result;
    };
    const Row rows[] = {
        {"exit=0", NoError},
        {"exit=3010", NoError}, // installed, restart needed
        {"exit=5", KBExitCode},
        {"exit=2359302", NoError}, // 0x240006: already installed
    };
    for (const Row& row : rows) {
        // A new harness for each row gives a new run folder, so no log or package of the previous
        // row can satisfy these checks.
        UpdateRun run;
        ASSERT_TRUE(WriteTextFile(run.package, row.content));
        EXPECT_EQ(run.Run(), row.result) << row.content;
        EXPECT_FALSE(PathExists(run.package))
            << "the package is deleted after the run: " << row.content;
        std::string started = run.StandinLog();
        // The installer ran on a copy in an administrators-only folder, not on the user's file.
        EXPECT_NE(started.find("\\Temp\\KelvashUpdate"), std::string::npos) << started;
        EXPECT_EQ(started.find(Narrow(run.harness.RunFolder())), std::string::npos) << started;
        std::string log = run.harness.ReadLog();
        EXPECT_NE(log.find("Process exit code: "), std::string::npos) << log;
        // The log names what ran: the installer on the copy.
        EXPECT_NE(log.find("CreateProcess succeeded: \"" + Narrow(run.standin) + "\" \""),
                  std::string::npos)
            << log;
    }
}

// Registers a per-user handler for .msu files that would create a marker file, then checks that a
// normal run succeeds without the marker appearing.
TEST(AssistantUpdate, UserFileAssociationIsNeverUsed)
{
    UpdateRun run;
    std::wstring marker = run.harness.RunFolder() + L"\\association-used.txt";
    std::wstring hijack = L"cmd.exe /c echo used > \"" + marker + L"\"";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\.msu", &key), ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: 14 characters plus one, times 2, is 30.
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(L"KelvashTestMsu"), 30);
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER,
                            L"Software\\Classes\\KelvashTestMsu\\shell\\open\\command", &key),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(hijack.c_str()),
                   static_cast<DWORD>((hijack.size() + 1) * 2));
    RegCloseKey(key);

    ASSERT_TRUE(WriteTextFile(run.package, "exit=0"));
    EXPECT_EQ(run.Run(), NoError);
    EXPECT_FALSE(PathExists(marker));
    // The subkeys go first because RegDeleteKeyW can't delete a key that still has any.
    RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\Classes\\KelvashTestMsu");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\KelvashTestMsu");
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Classes\\.msu");
}

// A cancel leaves the installer running on the copy: the private folder under the Windows
// temporary folder is then removed at the next restart, never left behind.
TEST(AssistantUpdate, CancelledRunLeavesNoPrivateFolderBehind)
{
    UpdateRun run;
    ASSERT_TRUE(WriteTextFile(run.package, "hold=3000"));
    run.Run(true);
    std::string started;
    // RunCommand waits for the assistant, not for the installer, so the log may come later. Polls
    // every 100 ms for at most about 10 seconds.
    for (int waited = 0; waited < 10000 && started.empty(); waited += 100) {
        Sleep(100); // the installer writes its log once it started
        started = run.StandinLog();
    }
    size_t at = started.find("\\Temp\\KelvashUpdate");
    ASSERT_NE(at, std::string::npos) << started;
    // The first log line holds the path of the copy; cutting at its last backslash leaves the
    // private folder. A carriage return at the end of the line would go with the file name.
    std::string copy = started.substr(0, started.find('\n'));
    std::string folder = copy.substr(0, copy.rfind('\\'));
    // Windows keeps deletions due at restart in this value, with a prefix before each path, so the
    // folder is searched for as a substring.
    std::wstring pending = MachineMultiString(
        L"SYSTEM\\CurrentControlSet\\Control\\Session Manager", L"PendingFileRenameOperations");
    bool gone = !PathExists(std::wstring(folder.begin(), folder.end()));
    bool atRestart = pending.find(std::wstring(folder.begin(), folder.end())) != std::wstring::npos;
    EXPECT_TRUE(gone || atRestart) << folder;
}
