#include "foundation/thread_win.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Waits that only matter when something is wrong: a loaded machine (every test of a run shares
// one wineserver) can take seconds to create a thread and its window.
const DWORD kLongWait = 60000;

class CountingThread : public CThread {
public:
    void Run() override { ++runs; }
    std::atomic<int> runs{0};
};

class WaitingThread : public CThread {
public:
    WaitingThread() { release = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~WaitingThread() override
    {
        ::SetEvent(release);
        Stop(INFINITE);
        ::CloseHandle(release);
    }
    void Run() override { ::WaitForSingleObject(release, INFINITE); }
    HANDLE release;
};

TEST(Thread, StopOnNeverStartedThreadIsTrue)
{
    CountingThread t;
    EXPECT_TRUE(t.Stop(1000));
    EXPECT_FALSE(t.HasThread());
}

TEST(Thread, SecondStartWhileRunningFails)
{
    WaitingThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Start());
    ::SetEvent(t.release);
    EXPECT_TRUE(t.Stop(INFINITE));
}

TEST(Thread, EndedThreadCanBeStartedAgain)
{
    CountingThread t;
    ASSERT_TRUE(t.Start());
    ::WaitForSingleObject(t.ThreadHandle(), kLongWait);
    EXPECT_EQ(t.runs, 1);
    // The handle of the ended thread is still held: Start must reap it and run again.
    ASSERT_TRUE(t.HasThread());
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_EQ(t.runs, 2);
}

class SlowThread : public CThread {
public:
    void Run() override
    {
        ::Sleep(1500);
        finished = true;
    }
    std::atomic<bool> finished{false};
};

TEST(Thread, StopLeavesABodyThatDoesNotEndInTimeRunning)
{
    // Killed inside the heap or a file write a thread would leave them broken: one that does
    // not end within the wait is left to end by itself, and stays this object's thread.
    SlowThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_FALSE(t.Stop(100));
    EXPECT_TRUE(t.HasThread());
    EXPECT_TRUE(t.ThreadStillRuns());
    EXPECT_FALSE(t.Start()); // still running
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_TRUE(t.finished); // it ran to its end
    EXPECT_FALSE(t.HasThread());
    EXPECT_FALSE(t.ThreadStillRuns());
}

TEST(Thread, StopInfiniteWaitsAndNeverTerminates)
{
    SlowThread t;
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.Stop(INFINITE));
    EXPECT_TRUE(t.finished);
    EXPECT_FALSE(t.HasThread());
}

TEST(Thread, ThreadNamingWithoutDebuggerDoesNotEndProcess)
{
    CountingThread t;
    t.SetName("CLogic thread");
    ASSERT_TRUE(t.Start());
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_EQ(t.runs, 1);
    SetCurrentThreadName("CLogic thread");
}

class TestWindowThread : public CWindowThread {
public:
    explicit TestWindowThread(bool createWindow, bool throwInInit = false, DWORD initDelay = 0)
        : m_createWindow(createWindow), m_throwInInit(throwInInit), m_initDelay(initDelay)
    {
        AddHandler(WM_USER + 1, this, &TestWindowThread::OnAdd);
        AddHandler(WM_USER + 2, nullptr, Handler());
    }
    ~TestWindowThread() override { Stop(kLongWait); }

    bool InitInstance() override
    {
        if (m_throwInInit)
            throw 1;
        ::Sleep(m_initDelay);
        initDone = true;
        if (m_createWindow && !CreateHiddenWindow(L"TestWindowThreadClass"))
            return false;
        return CWindowThread::InitInstance();
    }
    void OnExit(bool normalEnd) override
    {
        exits += normalEnd ? 1 : 100;
        exitThread = ::GetCurrentThreadId();
        CWindowThread::OnExit(normalEnd);
    }
    int OnAdd(WPARAM w, LPARAM l) { return static_cast<int>(w + l); }

    std::atomic<int> exits{0};
    std::atomic<DWORD> exitThread{0};
    std::atomic<bool> initDone{false};

private:
    bool m_createWindow;
    bool m_throwInInit;
    DWORD m_initDelay;
};

TEST(WindowThread, DispatchesThroughTableAndQuits)
{
    TestWindowThread t(true);
    ASSERT_TRUE(t.Start(kLongWait));
    ASSERT_TRUE(t.IsRunning());
    HWND window = t.Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(::SendMessageW(window, WM_USER + 1, 40, 2), 42);
    // A table entry with no object counts as handled with result 0.
    EXPECT_EQ(::SendMessageW(window, WM_USER + 2, 1, 1), 0);
    // No entry: DefWindowProcW answers (0 for a private message, the text length for
    // WM_GETTEXTLENGTH of an empty caption).
    EXPECT_EQ(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 0);
    ::SetWindowTextW(window, L"abc");
    EXPECT_EQ(::SendMessageW(window, WM_GETTEXTLENGTH, 0, 0), 3);

    t.PostQuit();
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.exits, 1);
}

TEST(WindowThread, FailedInitInstanceMakesStartFail)
{
    TestWindowThread t(false);
    EXPECT_FALSE(t.Start(kLongWait));
    EXPECT_FALSE(t.IsRunning());
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_EQ(t.exits, 0);
}

TEST(WindowThread, BodyEndingBeforeItReportsFailsStartWithoutWaitingItOut)
{
    TestWindowThread t(false, true);
    DWORD before = ::GetTickCount();
    EXPECT_FALSE(t.Start(kLongWait));
    EXPECT_LT(::GetTickCount() - before, kLongWait / 2);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.exits, 100);
}

TEST(WindowThread, StopLeavesALoopThatDoesNotEndInTimeToItsOwnThread)
{
    TestWindowThread t(true);
    ASSERT_TRUE(t.Start(kLongWait));
    // The loop never ends by itself: a zero wait gives up, and the loop keeps running.
    EXPECT_FALSE(t.Stop(0));
    EXPECT_TRUE(t.IsRunning());
    EXPECT_EQ(t.exits, 0);
    EXPECT_EQ(::SendMessageW(t.Window(), WM_USER + 1, 2, 3), 5);
    t.PostQuit();
    EXPECT_TRUE(t.Stop(kLongWait));
    EXPECT_EQ(t.exits, 1);
}

TEST(WindowThread, StartThatGivesUpWaitingLetsTheThreadEndByItself)
{
    TestWindowThread t(true, false, 1500);
    EXPECT_FALSE(t.Start(100));
    EXPECT_TRUE(t.ThreadStillRuns());
    const DWORD caller = ::GetCurrentThreadId();
    EXPECT_TRUE(t.Stop(kLongWait)); // it comes out of InitInstance and ends on its own
    EXPECT_TRUE(t.initDone);
    EXPECT_FALSE(t.IsRunning());
    EXPECT_EQ(t.exits, 100);
    EXPECT_NE(t.exitThread, caller); // its window went on its own thread
    // And it can be started again.
    ASSERT_TRUE(t.Start(kLongWait));
    t.PostQuit();
    EXPECT_TRUE(t.Stop(kLongWait));
}

TEST(WindowThread, CanBeRestartedAfterQuit)
{
    TestWindowThread t(true);
    ASSERT_TRUE(t.Start(kLongWait));
    t.PostQuit();
    ASSERT_TRUE(t.Stop(kLongWait));
    ASSERT_TRUE(t.Start(kLongWait));
    EXPECT_EQ(::SendMessageW(t.Window(), WM_USER + 1, 1, 1), 2);
    t.PostQuit();
    EXPECT_TRUE(t.Stop(kLongWait));
}

} // namespace
