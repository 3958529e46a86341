/* A stand-in for the game client's side of the download mode:
     client_stub SECONDS
   opens a window of the client's class, creates the pipe "\\.\pipe\launcher_<window>" the
   launcher connects to, prints "window <decimal handle>", then prints every launcher message
   it gets ("connected <lParam> <wParam is a window: 1/0>", "task state <lParam>") until the
   launcher reports that it finished (task state 2) or SECONDS pass. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#define LAUNCHER_CONNECTED (WM_USER + 1650)
#define TASK_STATE (WM_USER + 1651)

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LAUNCHER_CONNECTED) {
        printf("connected %ld %d\n", (long)lParam, IsWindow((HWND)wParam) ? 1 : 0);
        fflush(stdout);
        return 0;
    }
    if (message == TASK_STATE) {
        printf("task state %ld\n", (long)lParam);
        fflush(stdout);
        if (lParam == 2)
            PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int wmain(int argc, wchar_t** argv)
{
    UINT seconds = argc > 1 ? (UINT)_wtoi(argv[1]) : 60;
    WNDCLASSW cls = {0};
    cls.lpfnWndProc = WindowProc;
    cls.hInstance = GetModuleHandleW(NULL);
    cls.lpszClassName = L"KelvashGameWindow";
    if (!RegisterClassW(&cls))
        return 2;
    HWND window = CreateWindowW(cls.lpszClassName, L"Kelvash", WS_OVERLAPPED, 0, 0, 10, 10, NULL,
                                NULL, cls.hInstance, NULL);
    if (!window)
        return 3;
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\pipe\\launcher_%d", (int)(INT_PTR)window);
    HANDLE pipe = CreateNamedPipeW(name, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096,
                                   4096, 0, NULL);
    if (pipe == INVALID_HANDLE_VALUE)
        return 4;
    printf("window %d\n", (int)(INT_PTR)window);
    fflush(stdout);
    SetTimer(window, 1, seconds * 1000, NULL);
    MSG msg;
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        if (msg.message == WM_TIMER && msg.hwnd == window) {
            printf("timed out\n");
            break;
        }
        DispatchMessageW(&msg);
    }
    CloseHandle(pipe);
    DestroyWindow(window);
    return 0;
}
