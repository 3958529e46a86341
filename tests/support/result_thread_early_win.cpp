// Linked into every Windows test program.
//
// The test framework starts a helper thread on Windows the first time a thread reports a result
// other than a plain pass (a skip or a failure). When that happens just before the program ends,
// under Wine on a loaded machine the thread can still be in its start-up when the process ends,
// and Wine's thread teardown then crashes the process with SIGSEGV after every test has passed.
// So the helper thread is started before the first test, and the run goes on only once the thread
// has come up: a thread-start callback of the program (which the loader calls on each new thread
// once the thread is set up) says so.
#include <windows.h>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <atomic>

namespace {

std::atomic<long> g_threadsStarted{0};

void NTAPI CountThreadStart(PVOID, DWORD reason, PVOID)
{
    if (reason == DLL_THREAD_ATTACH) {
        g_threadsStarted.fetch_add(1);
    }
}

class StartResultThreadEarly : public ::testing::Environment {
public:
    void SetUp() override
    {
        const long before = g_threadsStarted.load();
        {
            ::testing::TestPartResultArray ignored;
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD,
                &ignored);
        }
        // Upper bound only: the thread normally comes up within milliseconds.
        for (int waited = 0; g_threadsStarted.load() == before && waited < 30000; waited += 1) {
            Sleep(1);
        }
    }
};

::testing::Environment* const g_startResultThreadEarly =
    ::testing::AddGlobalTestEnvironment(new StartResultThreadEarly);

} // namespace

// The loader calls the program's thread-start callbacks from this table section.
extern "C" __attribute__((section(".CRT$XLY"), used))
const PIMAGE_TLS_CALLBACK g_countThreadStartCallback = CountThreadStart;
