/*
 * The product's wait: a refusal by the thread pool reaches the caller as false.
 */
#include "launcher/assistant_link/process_watch_win.h"

bool WatchProcessEnd(HANDLE* wait, HANDLE process, WAITORTIMERCALLBACK callback, void* context)
{
    return RegisterWaitForSingleObject(wait, process, callback, context, INFINITE,
                                       WT_EXECUTEONLYONCE) != FALSE;
}
