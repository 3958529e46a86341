/* Chooses a folder in the folder dialog a running launcher shows, as a player would:
     choose_folder CLASS PROGRAM FOLDER | --keep | --reselect
   (the launcher's window of CLASS whose process's program path ends with PROGRAM). Waits for a
   dialog owned by that window and for the edit box below its folder tree, prints what the box
   shows ("opened: TEXT"), then
     FOLDER       writes FOLDER into the box, as the player typing it;
     --keep       leaves everything as the dialog opened;
     --reselect   selects the parent of the folder the tree opened at ("other: TEXT"), then
                  that folder again ("reselected: TEXT");
   prints the box's text ("chosen: TEXT") and presses OK. Exit 0 when the dialog was found and
   its edit box answered. */
#include <windows.h>

#include <commctrl.h>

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

static void PrintEditText(HWND edit, const wchar_t* label)
{
    wchar_t text[512] = L"";
    DWORD_PTR copied = 0;
    SendMessageTimeoutW(edit, WM_GETTEXT, 512, (LPARAM)text, SMTO_ABORTIFHUNG, 10000, &copied);
    wprintf(L"%ls: %ls\n", label, text);
    fflush(stdout);
}

/* Selects a tree item as a click would: the dialog hears of it as of any selection. */
static BOOL SelectTreeItem(HWND tree, LPARAM item)
{
    DWORD_PTR done = 0;
    return item != 0 &&
           SendMessageTimeoutW(tree, TVM_SELECTITEM, TVGN_CARET, item, SMTO_ABORTIFHUNG, 10000,
                               &done) &&
           done != 0;
}

static BOOL Reselect(HWND dialog, HWND edit)
{
    HWND tree = FindWindowExW(dialog, NULL, L"SysTreeView32", NULL);
    DWORD_PTR opened = 0, parent = 0;
    if (!tree ||
        !SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_CARET, 0, SMTO_ABORTIFHUNG, 10000,
                             &opened) ||
        !SendMessageTimeoutW(tree, TVM_GETNEXTITEM, TVGN_PARENT, (LPARAM)opened, SMTO_ABORTIFHUNG,
                             10000, &parent)) {
        fwprintf(stderr, L"no tree selection\n");
        return FALSE;
    }
    if (!SelectTreeItem(tree, (LPARAM)parent)) {
        fwprintf(stderr, L"the parent item (%p of %p) cannot be selected\n", (void*)parent,
                 (void*)opened);
        return FALSE;
    }
    PrintEditText(edit, L"other");
    if (!SelectTreeItem(tree, (LPARAM)opened)) {
        fwprintf(stderr, L"the opened item cannot be selected again\n");
        return FALSE;
    }
    PrintEditText(edit, L"reselected");
    return TRUE;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        fwprintf(stderr, L"usage: choose_folder CLASS PROGRAM FOLDER | --keep | --reselect\n");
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
    /* The dialog has opened its tree once the box answers: the text goes in after. */
    Sleep(1000);
    PrintEditText(edit, L"opened");
    if (wcscmp(argv[3], L"--reselect") == 0) {
        if (!Reselect(search.found, edit))
            return 5;
    } else if (wcscmp(argv[3], L"--keep") != 0) {
        DWORD_PTR result = 0;
        SendMessageTimeoutW(edit, WM_SETTEXT, 0, (LPARAM)argv[3], SMTO_ABORTIFHUNG, 10000, &result);
        Sleep(300);
    }
    PrintEditText(edit, L"chosen");
    PostMessageW(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 (LPARAM)GetDlgItem(search.found, IDOK));
    return 0;
}
