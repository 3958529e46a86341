#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <shlobj.h>

#include "foundation/shortcuts_win.h"
#include "unpacker_test_support_win.h"
#include "update/data/app_list.h"
#include "update/uninstaller/uninstaller_thread_win.h"

namespace {

struct Posted {
    UINT message;
    LPARAM lParam;
    DWORD tick;
};

class CRecordingUninstaller : public CUninstallerThread {
public:
    bool cancelAtFirstProgress = false;
    // A slow owner: each message takes longer to hand over than the pace between two, so every
    // percent step after it may be posted.
    DWORD pauseAfterProgress = 0;

    std::vector<Posted> WaitForEnd(int timeoutMs = 20000)
    {
        // the thread ends by itself; its handle tells when
        WaitForSingleObject(ThreadHandle(), DWORD(timeoutMs));
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_posted;
    }

protected:
    void PostToOwner(UINT message, WPARAM, LPARAM lParam) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_posted.push_back({message, lParam, GetTickCount()});
        }
        if (pauseAfterProgress && message == eWindowsMessage_UninstallProgress)
            Sleep(pauseAfterProgress);
        if (cancelAtFirstProgress && message == eWindowsMessage_UninstallProgress && lParam > 0) {
            m_bCancel = true;
            m_deleter.m_bStop = true;
        }
    }

private:
    std::mutex m_mutex;
    std::vector<Posted> m_posted;
};

class UninstallerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_scratch.Sub(L"Game");
        CreateDirectoryW(m_root.c_str(), nullptr);
        WriteBytes(m_root + L"\\Launcher.exe", "MZ");
        WriteBytes(m_root + L"\\guest.dat", "");
        for (int d = 0; d < 10; ++d) {
            const std::wstring sub = m_root + L"\\dir" + std::to_wstring(d);
            CreateDirectoryW(sub.c_str(), nullptr);
            for (int f = 0; f < 19; ++f)
                WriteBytes(sub + L"\\f" + std::to_wstring(f) + L".dat", "x");
        }
        m_thread.m_params.installFolder = m_root;
        m_thread.m_params.launcherFileName = L"Launcher.exe";
    }

    CScratchFolder m_scratch;
    std::wstring m_root;
    CRecordingUninstaller m_thread;
};

TEST_F(UninstallerTest, TwoHundredEntriesGiveRisingPacedProgressThenDone)
{
    m_thread.pauseAfterProgress = 70;
    ASSERT_TRUE(m_thread.Start());
    const std::vector<Posted> posted = m_thread.WaitForEnd();
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted.front().message, UINT(eWindowsMessage_UninstallProgress));
    EXPECT_EQ(posted.front().lParam, 0);
    EXPECT_EQ(posted.back().message, UINT(eWindowsMessage_UninstallFinished));
    EXPECT_EQ(posted.back().lParam, 0);
    const Posted& hundred = posted[posted.size() - 2];
    EXPECT_EQ(hundred.message, UINT(eWindowsMessage_UninstallProgress));
    EXPECT_EQ(hundred.lParam, 100);
    LPARAM last = 0;
    DWORD lastTick = 0;
    for (size_t i = 1; i + 2 < posted.size(); ++i) {
        EXPECT_EQ(posted[i].message, UINT(eWindowsMessage_UninstallProgress));
        EXPECT_GT(posted[i].lParam, last);
        EXPECT_GE(posted[i].lParam, 1);
        EXPECT_LE(posted[i].lParam, 99);
        if (lastTick) {
            EXPECT_GE(posted[i].tick - lastTick, 55u);
        }
        last = posted[i].lParam;
        lastTick = posted[i].tick;
    }
    // 210 entries of 1 to 99 percent, each step postable after the slow hand-over: the bar
    // moves through the whole range, not only 0, 100 and done.
    ASSERT_GE(posted.size(), 3u + 50u)
        << "progress messages between 0 and 100: " << posted.size() - 3;
    EXPECT_EQ(posted[1].lParam, 1);
    EXPECT_GE(posted[posted.size() - 3].lParam, 90);
    EXPECT_FALSE(Exists(m_root));
}

TEST_F(UninstallerTest, ShortFolderIsRefusedWithoutProgress)
{
    m_thread.m_params.installFolder = L"C:\\";
    ASSERT_TRUE(m_thread.Start());
    const std::vector<Posted> posted = m_thread.WaitForEnd();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].message, UINT(eWindowsMessage_UninstallFinished));
    EXPECT_EQ(posted[0].lParam, 1);
}

TEST_F(UninstallerTest, FolderThatIsNoInstallationIsRefused)
{
    DeleteFileW((m_root + L"\\guest.dat").c_str());
    ASSERT_TRUE(m_thread.Start());
    const std::vector<Posted> posted = m_thread.WaitForEnd();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].lParam, 1);
    EXPECT_TRUE(Exists(m_root + L"\\dir3\\f4.dat"));

    CRecordingUninstaller registered;
    registered.m_params.installFolder = m_root;
    registered.m_params.isRegisteredInstall = [this](const std::wstring& f) { return f == m_root; };
    ASSERT_TRUE(registered.Start());
    EXPECT_EQ(registered.WaitForEnd().back().lParam, 0);
    EXPECT_FALSE(Exists(m_root));
}

TEST_F(UninstallerTest, CancelIsSilentAndKeepsTheLauncher)
{
    m_thread.cancelAtFirstProgress = true;
    ASSERT_TRUE(m_thread.Start());
    const std::vector<Posted> posted = m_thread.WaitForEnd();
    for (const Posted& p : posted)
        EXPECT_NE(p.message, UINT(eWindowsMessage_UninstallFinished));
    ASSERT_GE(posted.size(), 2u);
    EXPECT_GT(posted.back().lParam, 0); // nothing after the progress that cancelled
    EXPECT_LT(posted.back().lParam, 100);
    EXPECT_TRUE(Exists(m_root + L"\\Launcher.exe"));
}

TEST_F(UninstallerTest, LauncherNamedFileInASubFolderSurvivesWithItsFolders)
{
    WriteBytes(m_root + L"\\dir2\\LAUNCHER.EXE", "MZ");
    ASSERT_TRUE(m_thread.Start());
    EXPECT_EQ(m_thread.WaitForEnd().back().lParam, 0);
    EXPECT_TRUE(Exists(m_root + L"\\dir2\\LAUNCHER.EXE"));
    EXPECT_FALSE(Exists(m_root + L"\\dir2\\f1.dat"));
    EXPECT_FALSE(Exists(m_root + L"\\Launcher.exe"));
    EXPECT_FALSE(Exists(m_root + L"\\dir5"));
}

TEST_F(UninstallerTest, LinkInsideIsRemovedAsALinkOnly)
{
    const std::wstring outside = m_scratch.Sub(L"outside");
    CreateDirectoryW(outside.c_str(), nullptr);
    WriteBytes(outside + L"\\precious.txt", "keep");
    const std::wstring link = m_root + L"\\link";
    if (!CreateSymbolicLinkW(link.c_str(), outside.c_str(),
                             SYMBOLIC_LINK_FLAG_DIRECTORY | 0x2 /* unprivileged create */)) {
        GTEST_SKIP() << "this Wine cannot create directory links (error " << GetLastError() << ")";
    }
    if (!(GetFileAttributesW(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "this Wine does not report the link as a reparse point";
    ASSERT_TRUE(m_thread.Start());
    EXPECT_EQ(m_thread.WaitForEnd().back().lParam, 0);
    EXPECT_TRUE(Exists(outside + L"\\precious.txt"));
    EXPECT_FALSE(Exists(link));
}

TEST_F(UninstallerTest, ShortcutsOfTheInstallationAndItsApplicationsGo)
{
    const std::wstring launcher = m_root + L"\\Launcher.exe";
    const std::wstring tool = m_root + L"\\dir1\\f1.dat";
    if (!CreateShortcut(launcher, L"", L"Kelvash Test (2)", CSIDL_DESKTOP, L"", 0, false, m_root))
        GTEST_SKIP() << "this Wine cannot create shell links";
    ASSERT_TRUE(CreateShortcut(tool, L"", L"Editor (2)", CSIDL_DESKTOP, L"", 0, false, m_root));
    // Named as the uninstaller would name it (with the installation's suffix), so only the
    // check of the record's path keeps it.
    ASSERT_TRUE(CreateShortcut(tool, L"", L"Evil (2)", CSIDL_DESKTOP, L"", 0, false, m_root));
    std::vector<AppListRecord> apps(2);
    MakeAppListRecord(u"Editor", u"dir1\\f1.dat", apps[0]);
    MakeAppListRecord(u"Evil", u"..\\outside.exe", apps[1]);
    WriteBytes(m_root + L"\\applist.dat", SerializeAppList(apps));
    const std::wstring product = GetShortcutPath(launcher, L"Kelvash Test (2)", CSIDL_DESKTOP, L"");
    const std::wstring editor = GetShortcutPath(tool, L"Editor (2)", CSIDL_DESKTOP, L"");
    const std::wstring evil = GetShortcutPath(tool, L"Evil (2)", CSIDL_DESKTOP, L"");
    ASSERT_TRUE(Exists(product));
    ASSERT_TRUE(Exists(evil));
    m_thread.m_params.shortcutPath = product;
    m_thread.m_params.productName = L"Kelvash Test";
    ASSERT_TRUE(m_thread.Start());
    EXPECT_EQ(m_thread.WaitForEnd().back().lParam, 0);
    EXPECT_FALSE(Exists(product));
    EXPECT_FALSE(Exists(editor));
    EXPECT_TRUE(Exists(evil));
    DeleteFileW(evil.c_str());
}

} // namespace
