/* Posts forged messages to a running launcher, as another local process could:
     forge_messages CLASS PROGRAM [close | keep | post MESSAGE WPARAM LPARAM
                                  | thread MESSAGE WPARAM LPARAM]
   (the window of CLASS whose process's program path ends with PROGRAM; with "close", only the
   request to close; with "keep", the forgeries below without the request to close; with
   "post", only that message to the window, with "thread", only that message to the window's
   thread (PostThreadMessage, no window), numbers in C notation, e.g. the shell's
   notification-area callback)
   the check result with a pointer in wParam (0xA41), a finished request with a pointer in
   lParam (0xA9B), an assistant result while no assistant runs (0x915), an assistant start with
   a foreign process id (0x914), a client task with an oversized byte count (0xA0E), the results
   of the launcher's own threads (unpacker and uninstaller done, 0xA40 and 0xA42; client started
   and tray download done, 0x9DC with 0 and 2; client start failed, 0x9DD), the notification-area
   menu's Exit and Show/Hide items as WM_COMMAND to the window's thread and to the window, and
   Escape to the thread, though no menu was shown and no key pressed, a request to show the
   launcher (0xAB0, refused with a log line: every message posted before it has been handled
   once that line is written) and a WM_COPYDATA; then asks the launcher's window to close. Exit
   0 when the window was found and every message was delivered. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "program_window_win.h"

/* The items of the launcher's notification-area menu. */
enum { kTrayMenuExit = 32773, kTrayMenuShow = 32775 };

static BOOL Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam, const char* what)
{
    DWORD_PTR answer = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (SendMessageTimeoutW(window, message, wParam, lParam, SMTO_BLOCK, 5000, &answer))
            return TRUE;
        printf("%s: not answered (error %lu)\n", what, (unsigned long)GetLastError());
    }
    return FALSE;
}

int wmain(int argc, wchar_t** argv)
{
    int post = argc == 7 && wcscmp(argv[3], L"post") == 0;
    int thread = argc == 7 && wcscmp(argv[3], L"thread") == 0;
    int close = argc == 4 && wcscmp(argv[3], L"close") == 0;
    int keep = argc == 4 && wcscmp(argv[3], L"keep") == 0;
    if (argc != 3 && !post && !thread && !close && !keep)
        return 2;
    HWND window = FindProgramWindow(argv[1], argv[2], kProgramPathEndsWith, 100);
    if (!window)
        return 3;
    DWORD windowThread = GetWindowThreadProcessId(window, NULL);
    if (close)
        return PostMessageW(window, WM_CLOSE, 0, 0) ? 0 : 4;
    if (post || thread) {
        UINT message = (UINT)wcstoul(argv[4], NULL, 0);
        WPARAM wParam = (WPARAM)wcstoul(argv[5], NULL, 0);
        LPARAM lParam = (LPARAM)wcstoul(argv[6], NULL, 0);
        BOOL posted = post ? PostMessageW(window, message, wParam, lParam)
                           : PostThreadMessageW(windowThread, message, wParam, lParam);
        return posted ? 0 : 4;
    }
    BOOL ok = TRUE;
    ok &= PostMessageW(window, WM_USER + 1601, (WPARAM)0x0BADF00D, 2);
    ok &= PostMessageW(window, WM_USER + 1691, 0, (LPARAM)0x0BADF00D);
    ok &= PostMessageW(window, WM_USER + 1301, 4, 0);
    ok &= PostMessageW(window, WM_USER + 1300, 4, 0);
    ok &= PostMessageW(window, WM_USER + 1550, 1, 4096);
    ok &= PostMessageW(window, WM_USER + 1600, 0, 0);
    ok &= PostMessageW(window, WM_USER + 1602, 0, 0);
    ok &= PostMessageW(window, WM_USER + 1500, 0, 0);
    ok &= PostMessageW(window, WM_USER + 1500, 2, 0);
    ok &= PostMessageW(window, WM_USER + 1501, 0, 0);
    ok &= PostThreadMessageW(windowThread, WM_COMMAND, kTrayMenuExit, 0);
    ok &= PostThreadMessageW(windowThread, WM_COMMAND, kTrayMenuShow, 0);
    ok &= PostThreadMessageW(windowThread, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    ok &= PostMessageW(window, WM_COMMAND, kTrayMenuExit, 0);
    ok &= PostMessageW(window, WM_COMMAND, kTrayMenuShow, 0);
    ok &= PostMessageW(window, WM_USER + 1712, 0, 0);
    char text[] = "sample";
    COPYDATASTRUCT data = {1000, sizeof(text), text};
    ok &= Send(window, WM_COPYDATA, 0, (LPARAM)&data, "WM_COPYDATA");
    /* The launcher keeps running after them: it still answers a sent message. */
    ok &= Send(window, WM_NULL, 0, 0, "WM_NULL");
    if (!keep)
        ok &= PostMessageW(window, WM_CLOSE, 0, 0);
    printf("forged messages delivered: %s\n", ok ? "yes" : "no");
    return ok ? 0 : 4;
}
