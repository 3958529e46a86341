/* Chooses a folder in the folder dialog a running launcher shows, as a player typing it:
     choose_folder CLASS PROGRAM FOLDER
   (the launcher's window of CLASS whose process's program path ends with PROGRAM). Waits for a
   dialog owned by that window, writes FOLDER into the dialog's edit box below the folder tree
   and presses OK. Exit 0 when the dialog was found and its edit box took the text. */
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include "program_window_win.h"

struct Search {
    HWND owner;
    HWND found;
};

static BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM context)
{
    struct Search* search = (struct Search*)context;
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (wcscmp(name, L"#32770") == 0 && GetWindow(window, GW_OWNER) == search->owner &&
        IsWindowVisible(window)) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

static BOOL CALLBACK FindEdit(HWND window, LPARAM context)
{
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    /* The launcher's own edit box: a subclass of the system's edit class, without an id. */
    size_t length = wcslen(name);
    if (length >= 4 && _wcsicmp(name + length - 4, L"Edit") == 0 && GetDlgCtrlID(window) == 0 &&
        IsWindowVisible(window)) {
        *(HWND*)context = window;
        return FALSE;
    }
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fwprintf(stderr, L"usage: choose_folder CLASS PROGRAM FOLDER\n");
        return 2;
    }
    HWND launcher = FindProgramWindow(argv[1], argv[2], kProgramPathEndsWith, 100);
    if (!launcher) {
        fwprintf(stderr, L"launcher window not found\n");
        return 1;
    }
    struct Search search = {launcher, NULL};
    for (int i = 0; i < 300 && !search.found; ++i) {
        EnumWindows(FindOwnedDialog, (LPARAM)&search);
        if (!search.found)
            Sleep(100);
    }
    if (!search.found) {
        fwprintf(stderr, L"no folder dialog\n");
        return 3;
    }
    HWND edit = NULL;
    for (int i = 0; i < 100 && !edit; ++i) {
        EnumChildWindows(search.found, FindEdit, (LPARAM)&edit);
        if (!edit)
            Sleep(100);
    }
    if (!edit) {
        fwprintf(stderr, L"no edit box in the folder dialog\n");
        return 4;
    }
    /* The tree's first selection writes its folder into the edit box: the text goes in after. */
    Sleep(1000);
    DWORD_PTR result = 0;
    SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)argv[3], SMTO_ABORTIFHUNG, 10000, &result);
    Sleep(300);
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 (LPARAM)GetDlgItem(search.found, IDOK));
    wprintf(L"chosen\n");
    return 0;
}
