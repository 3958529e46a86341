/* Clicks buttons of a running launcher's wizard as a player would, one after the other:
     click_buttons CLASS PROGRAM ID [ID ...]
   (the window of CLASS whose process's program path ends with PROGRAM). Each click is the
   button's BN_CLICKED notification sent to the wizard; a pause of half a second follows it so
   the page can be drawn. Exit 0 when the window was found, every button exists and its
   window took every click. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

static const wchar_t* g_class;
static const wchar_t* g_program;
static HWND g_window;

static BOOL CALLBACK FindLauncher(HWND window, LPARAM unused)
{
    wchar_t cls[64];
    wchar_t path[MAX_PATH];
    DWORD pid = 0;
    DWORD size = MAX_PATH;
    (void)unused;
    if (!GetClassNameW(window, cls, 64) || wcscmp(cls, g_class) != 0)
        return TRUE;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return TRUE;
    size_t tail = wcslen(g_program);
    BOOL same = QueryFullProcessImageNameW(process, 0, path, &size) && size >= tail &&
                _wcsicmp(path + size - tail, g_program) == 0;
    CloseHandle(process);
    if (same) {
        g_window = window;
        return FALSE;
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fwprintf(stderr, L"usage: click_buttons CLASS PROGRAM ID [ID ...]\n");
        return 2;
    }
    g_class = argv[1];
    g_program = argv[2];
    for (int attempt = 0; attempt < 100 && !g_window; ++attempt) {
        EnumWindows(FindLauncher, 0);
        if (!g_window)
            Sleep(100);
    }
    if (!g_window) {
        fwprintf(stderr, L"launcher window not found\n");
        return 1;
    }
    int missing = 0;
    for (int i = 3; i < argc; ++i) {
        int id = _wtoi(argv[i]);
        HWND button = GetDlgItem(g_window, id);
        if (!button) {
            wprintf(L"no control %d\n", id);
            ++missing;
            continue;
        }
        /* A window whose thread has not taken a message for five seconds (busy before its
           message loop, on a loaded machine) counts as hung and would drop the click. */
        for (int wait = 0; wait < 600 && IsHungAppWindow(g_window); ++wait)
            Sleep(100);
        if (IsHungAppWindow(g_window)) {
            wprintf(L"click %d not delivered: the window does not respond\n", id);
            ++missing;
            continue;
        }
        DWORD_PTR result = 0;
        if (!SendMessageTimeoutW(g_window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), (LPARAM)button,
                                 SMTO_ABORTIFHUNG, 60000, &result) &&
            IsWindow(g_window)) {
            wprintf(L"click %d not taken within a minute\n", id);
            ++missing;
            continue;
        }
        wprintf(L"clicked %d\n", id);
        fflush(stdout);
        Sleep(500);
    }
    return missing == 0 ? 0 : 1;
}
