/* Reads controls of a running launcher's wizard as a player would see them:
     control_texts CLASS PROGRAM ID [ID ...]
   (the window of CLASS whose process's program path ends with PROGRAM). One line per id, in
   UTF-8: "ID shown TEXT", "ID hidden TEXT" (the control's own visibility, whatever its page) or
   "ID missing"; the id 0 reads the window itself (its caption). Exit 0 when the window was
   found. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_window_win.h"

static void PrintUtf8(const wchar_t* text)
{
    char buffer[4096];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (length > 0)
        fputs(buffer, stdout);
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fwprintf(stderr, L"usage: control_texts CLASS PROGRAM ID [ID ...]\n");
        return 2;
    }
    HWND launcher = FindProgramWindow(argv[1], argv[2], kProgramPathEndsWith, 100);
    if (!launcher) {
        fwprintf(stderr, L"launcher window not found\n");
        return 1;
    }
    for (int i = 3; i < argc; ++i) {
        int id = _wtoi(argv[i]);
        HWND control = id == 0 ? launcher : GetDlgItem(launcher, id);
        if (!control) {
            printf("%d missing\n", id);
            continue;
        }
        wchar_t text[1024] = L"";
        DWORD_PTR length = 0;
        /* Sent with a time-out: a launcher busy on its thread must not hang the test. */
        SendMessageTimeoutW(control, WM_GETTEXT, sizeof text / sizeof text[0], (LPARAM)text,
                            SMTO_ABORTIFHUNG, 10000, &length);
        text[sizeof text / sizeof text[0] - 1] = 0;
        LONG style = GetWindowLongW(control, GWL_STYLE);
        printf("%d %s ", id, (style & WS_VISIBLE) ? "shown" : "hidden");
        PrintUtf8(text);
        printf("\n");
    }
    fflush(stdout);
    return 0;
}
