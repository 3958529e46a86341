/* Clicks buttons of a running launcher's wizard as a player would, one after the other:
     click_buttons CLASS PROGRAM ID[=ITEM] [ID[=ITEM] ...]
   (the window of CLASS whose process's program path ends with PROGRAM). Each click is the
   button's BN_CLICKED notification sent to the wizard; ID=ITEM picks item ITEM of the combo
   box ID instead (its selection, then its CBN_SELCHANGE to the wizard, as the drop list does).
   A pause of half a second follows each so the page can be drawn. Exit 0 when the window was
   found, every control exists and its window took every click. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <wchar.h>

#include "program_window_win.h"

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        fwprintf(stderr, L"usage: click_buttons CLASS PROGRAM ID [ID ...]\n");
        return 2;
    }
    HWND launcher = FindProgramWindow(argv[1], argv[2], kProgramPathEndsWith, 100);
    if (!launcher) {
        fwprintf(stderr, L"launcher window not found\n");
        return 1;
    }
    int missing = 0;
    for (int i = 3; i < argc; ++i) {
        int id = _wtoi(argv[i]);
        const wchar_t* item = wcschr(argv[i], L'=');
        HWND button = GetDlgItem(launcher, id);
        if (!button) {
            wprintf(L"no control %d\n", id);
            ++missing;
            continue;
        }
        /* A window whose thread has not taken a message for five seconds (busy before its
           message loop, on a loaded machine) counts as hung and would drop the click. */
        for (int wait = 0; wait < 600 && IsHungAppWindow(launcher); ++wait)
            Sleep(100);
        if (IsHungAppWindow(launcher)) {
            wprintf(L"click %d not delivered: the window does not respond\n", id);
            ++missing;
            continue;
        }
        DWORD_PTR result = 0;
        WORD code = BN_CLICKED;
        if (item) {
            SendMessageTimeoutW(button, CB_SETCURSEL, (WPARAM)_wtoi(item + 1), 0, SMTO_ABORTIFHUNG,
                                60000, &result);
            code = CBN_SELCHANGE;
        }
        if (!SendMessageTimeoutW(launcher, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)button,
                                 SMTO_ABORTIFHUNG, 60000, &result) &&
            IsWindow(launcher)) {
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
