#pragma once
// The thread that starts the game client and waits for its start signal.
#include <windows.h>

#include <memory>
#include <string>

#include "launcher/messages/own_posts.h"

// The launcher waits this long for the client's start signal.
const DWORD kClientStartWaitMs = 120000;

// The wait RunClient gives the start thread: kClientStartWaitMs in Launcher.exe; the never
// shipped test build of the launcher links its own, shorter one.
DWORD ClientStartWaitMs();

// Handed to RunClientThread, which frees it.
struct RunClientParams {
    HWND dialog = nullptr; // receives eWindowsMessage_ExitRequest (0) or ClientStartFailed
    std::wstring commandLine;
    std::wstring clientProgram; // whose processes are ended when the signal does not come
    DWORD waitMs = kClientStartWaitMs;
    // The launcher's record of its own posts; shared, as the thread may outlive the launcher.
    std::shared_ptr<OwnPostLedger> ownPosts;
};

// Starts the client, waits for the start event, posts the result to the dialog; ends the
// client's processes when the signal did not come in time.
DWORD WINAPI RunClientThread(LPVOID params);
