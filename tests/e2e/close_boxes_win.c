/* Watches for the launcher's message boxes ("Installer Error" and "error") for up to SECONDS,
   prints each one's title and text, and presses its OK button:
     close_boxes SECONDS
   Ends after the first box when ONE is given as second argument. */
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

static HWND g_found;

static BOOL CALLBACK FindBox(HWND window, LPARAM unused)
{
    wchar_t title[64];
    wchar_t cls[32];
    (void)unused;
    if (!IsWindowVisible(window) || !GetClassNameW(window, cls, 32) || wcscmp(cls, L"#32770") != 0)
        return TRUE;
    GetWindowTextW(window, title, 64);
    if (wcscmp(title, L"Installer Error") == 0 || wcscmp(title, L"error") == 0) {
        g_found = window;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK PrintStatic(HWND child, LPARAM unused)
{
    wchar_t cls[32];
    wchar_t text[512];
    (void)unused;
    if (GetClassNameW(child, cls, 32) && _wcsicmp(cls, L"Static") == 0 &&
        GetWindowTextW(child, text, 512) > 0) {
        char utf8[1024];
        WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof(utf8), NULL, NULL);
        printf("text: %s\n", utf8);
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    int seconds = argc > 1 ? _wtoi(argv[1]) : 30;
    int one = argc > 2 && wcscmp(argv[2], L"ONE") == 0;
    int boxes = 0;
    for (int i = 0; i < seconds * 10; ++i) {
        g_found = NULL;
        EnumWindows(FindBox, 0);
        if (g_found) {
            wchar_t title[64];
            char utf8[128];
            GetWindowTextW(g_found, title, 64);
            WideCharToMultiByte(CP_UTF8, 0, title, -1, utf8, sizeof(utf8), NULL, NULL);
            printf("box: %s\n", utf8);
            EnumChildWindows(g_found, PrintStatic, 0);
            fflush(stdout);
            PostMessageW(g_found, WM_COMMAND, IDOK, 0);
            ++boxes;
            Sleep(300);
            if (one)
                break;
        }
        Sleep(100);
    }
    printf("boxes: %d\n", boxes);
    return 0;
}
