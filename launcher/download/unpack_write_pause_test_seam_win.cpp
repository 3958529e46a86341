// Linked into LauncherTestSeams only: LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS=N makes the unpacker
// wait N ms before each block it writes into the install folder, so that the end-to-end tests
// can kill the launcher in the middle of its unpacking.
#include <windows.h>

#include <cstdlib>

#include "update/unpacker/unpacker_thread_win.h"

void PauseBeforeUnpackedWrite()
{
    static const int pause = [] {
        const wchar_t* text = _wgetenv(L"LAUNCHER_TEST_UNPACK_WRITE_PAUSE_MS");
        return text ? _wtoi(text) : 0;
    }();
    if (pause > 0)
        Sleep(DWORD(pause));
}
