// Linked into LauncherTestSeams only, in place of the product's wait: the end-to-end tests reach
// a system that refuses the thread pool's wait with LAUNCHER_TEST_NO_PROCESS_WAIT=1.
#include <cstdlib>
#include <cstring>

#include "launcher/assistant_link/process_watch_win.h"

bool WatchProcessEnd(HANDLE* wait, HANDLE process, WAITORTIMERCALLBACK callback, void* context)
{
    const char* text = std::getenv("LAUNCHER_TEST_NO_PROCESS_WAIT");
    if (text && std::strcmp(text, "1") == 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    return RegisterWaitForSingleObject(wait, process, callback, context, INFINITE,
                                       WT_EXECUTEONLYONCE) != FALSE;
}
