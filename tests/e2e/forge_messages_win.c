/* Posts forged messages to a running launcher, as another local process could:
     forge_messages CLASS
   the check result with a pointer in wParam (0xA41), a finished request with a pointer in
   lParam (0xA9B), an assistant result while no assistant runs (0x915), an assistant start with
   a foreign process id (0x914), a client task with an oversized byte count (0xA0E) and a
   WM_COPYDATA; then asks the launcher's window to close. Exit 0 when the window was found and
   every message was delivered. */
#include <windows.h>

#include <stdio.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 2;
    HWND window = NULL;
    for (int i = 0; i < 100 && !window; ++i) {
        window = FindWindowW(argv[1], NULL);
        if (!window)
            Sleep(100);
    }
    if (!window)
        return 3;
    BOOL ok = TRUE;
    ok &= PostMessageW(window, WM_USER + 1601, (WPARAM)0x0BADF00D, 2);
    ok &= PostMessageW(window, WM_USER + 1691, 0, (LPARAM)0x0BADF00D);
    ok &= PostMessageW(window, WM_USER + 1301, 4, 0);
    ok &= PostMessageW(window, WM_USER + 1300, 4, 0);
    ok &= PostMessageW(window, WM_USER + 1550, 1, 4096);
    char text[] = "sample";
    COPYDATASTRUCT data = {1000, sizeof(text), text};
    DWORD_PTR answer = 0;
    ok &= SendMessageTimeoutW(window, WM_COPYDATA, 0, (LPARAM)&data, SMTO_BLOCK, 5000, &answer) != 0;
    /* The launcher keeps running after them: it still answers a sent message. */
    ok &= SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_BLOCK, 5000, &answer) != 0;
    ok &= PostMessageW(window, WM_CLOSE, 0, 0);
    printf("forged messages delivered: %s\n", ok ? "yes" : "no");
    return ok ? 0 : 4;
}
