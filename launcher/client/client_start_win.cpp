/*
 * Launches the client on a thread of its own, waits on a named event and reports through one
 * posted message: exit request or start failure. The thread owns its parameters and deletes them
 * on its single way out.
 */
#include "launcher/client/client_start_win.h"

#include "foundation/process_kill_win.h"
#include "launcher/messages/message_rules.h"
#include "launcher/messages/own_posts_win.h"

namespace {

const char kClientStartEventName[] = "{E44BFF50-25BA-49A3-9C71-EBC1AAC8D22E}";

} // namespace

DWORD WINAPI RunClientThread(LPVOID argument)
{
    auto* params = static_cast<RunClientParams*>(argument);
    // Made before the client starts, so that an early signal is kept: a manual-reset event stays
    // set until the wait below sees it.
    HANDLE event = CreateEventA(nullptr, TRUE, FALSE, kClientStartEventName);
    // A signal left from an earlier start says nothing about this one.
    if (event)
        ResetEvent(event);
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // A private copy, because CreateProcessW may write into the command line buffer.
    std::wstring line = params->commandLine;
    if (CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        // Without an event there is nothing to wait for, and the start counts as failed at once.
        bool signalled = event && WaitForSingleObject(event, params->waitMs) == WAIT_OBJECT_0;
        if (signalled) {
            PostOwnMessage(params->ownPosts.get(), params->dialog, eWindowsMessage_ExitRequest, 0,
                           0);
        } else {
            KillProcessesByPath(params->clientProgram);
            PostOwnMessage(params->ownPosts.get(), params->dialog,
                           eWindowsMessage_ClientStartFailed, 0, 0);
        }
    } else {
        PostOwnMessage(params->ownPosts.get(), params->dialog, eWindowsMessage_ClientStartFailed, 0,
                       0);
    }
    if (event)
        CloseHandle(event);
    delete params;
    return 0;
}
