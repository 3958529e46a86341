#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "tests/update/update_data_test_util.h"
#include "update/checker/checker_thread_win.h"

namespace {

class CheckerThreadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr,
                                 nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    // The next check-finished message within the time, or -1.
    int NextResult(DWORD milliseconds, WPARAM* wParam = nullptr)
    {
        const DWORD start = GetTickCount();
        MSG msg;
        while (GetTickCount() - start < milliseconds) {
            if (PeekMessageW(&msg, window, eWindowsMessage_CheckFinished,
                             eWindowsMessage_CheckFinished, PM_REMOVE)) {
                if (wParam)
                    *wParam = msg.wParam;
                return static_cast<int>(msg.lParam);
            }
            Sleep(5);
        }
        return -1;
    }

    HWND window = nullptr;
    TempFolder folder;
    DownloadQueue queue;
};

const char kDescription[] = "<UPDATE><PACK type=\"full\" file=\"Client.pkg\" size=\"10\" crc=\"5\">"
                            "<FILE file=\"game.exe\" crc=\"1\" size=\"1\"/></PACK></UPDATE>";

TEST_F(CheckerThreadTest, HandshakeAndQueueThroughMessages)
{
    CCheckerThread checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", kDescription, "", window, &queue, true,
                 true);
    ASSERT_TRUE(checker.Start());
    WPARAM wParam = 1;
    ASSERT_EQ(NextResult(10000, &wParam), crDescriptionReady);
    EXPECT_EQ(wParam, 0u); // no pointer travels in the message
    ASSERT_NE(checker.NewDescriptionRoot(), nullptr);
    checker.SetChosenApps({});
    checker.Release();
    ASSERT_EQ(NextResult(10000), crFinished);
    EXPECT_TRUE(checker.Finish(1000));
    ASSERT_EQ(queue.size(), 1u);
    EXPECT_EQ(queue[0].name, "Client.pkg");
    EXPECT_EQ(checker.LastResult(), crFinished);
}

TEST_F(CheckerThreadTest, StopWhileWaitingPostsNothing)
{
    CCheckerThread checker;
    checker.Init(folder.path(), u"Launcher.exe", "en", kDescription, "", window, &queue, true,
                 true);
    ASSERT_TRUE(checker.Start());
    ASSERT_EQ(NextResult(10000), crDescriptionReady);
    EXPECT_TRUE(checker.Finish(1000));
    EXPECT_EQ(NextResult(300), -1);
    EXPECT_TRUE(queue.empty());
}

TEST_F(CheckerThreadTest, FailureAndNewLauncherResults)
{
    {
        CCheckerThread checker;
        checker.Init(folder.path(), u"Launcher.exe", "en", "", "", window, &queue, true, true);
        ASSERT_TRUE(checker.Start());
        EXPECT_EQ(NextResult(10000), crFailed);
        checker.Finish(1000);
    }
    {
        // This test program has no version resource, so a described launcher version differs.
        CCheckerThread checker;
        checker.Init(folder.path(), u"Launcher.exe", "en",
                     "<U launcherVersion=\"1.0.0.0\" launcherSize=\"5\"/>", "", window, &queue,
                     true, true);
        ASSERT_TRUE(checker.Start());
        ASSERT_EQ(NextResult(10000), crDescriptionReady);
        checker.Release();
        EXPECT_EQ(NextResult(10000), crNewLauncher);
        EXPECT_EQ(checker.RunBlockerText(), u"run blocker: [new launcher available]");
        checker.Finish(1000);
    }
}

// A description naming a file beside the install folder: with its right CRC listed, reading it
// would leave that pack out of the queue and tell the server the file's content. The checker
// refuses the description without opening anything outside.
TEST_F(CheckerThreadTest, NamesOutsideTheInstallFolderAreRefused)
{
    const std::u16string install = folder / u"game";
    ASSERT_TRUE(CreateDirectoryW(reinterpret_cast<const wchar_t*>(install.c_str()), nullptr));
    const char secret[] = "PIN=4711";
    ASSERT_TRUE(WriteLocalFile(folder / u"secret.txt", secret, 8));
    const uint32_t kSecretCrc = 1150980165u; // of "PIN=4711" (python: zlib.crc32)
    const char* const kNames[] = {"..\\secret.txt", "..\\SECRET.TXT", "sub\\..\\..\\secret.txt",
                                  "../secret.txt"};
    for (const char* name : kNames) {
        const std::string description =
            std::string("<U><PACK type=\"full\" file=\"Pin4711.pkg\" size=\"10\" crc=\"5\">"
                        "<FILE file=\"") +
            name + "\" crc=\"" + std::to_string(kSecretCrc) + "\" size=\"8\"/></PACK></U>";
        queue.clear();
        CCheckerThread checker;
        checker.Init(install, u"Launcher.exe", "en", description, "", window, &queue, true, true);
        ASSERT_TRUE(checker.Start());
        const int result = NextResult(10000);
        if (result == crDescriptionReady) {
            checker.SetChosenApps({});
            checker.Release();
            NextResult(10000);
        }
        EXPECT_TRUE(checker.Finish(1000));
        EXPECT_EQ(result, crFailed) << name;
        EXPECT_TRUE(queue.empty()) << name;
    }
}

} // namespace
