/*
 * Scans the top-level windows in rounds until one matches by class and by its process's program
 * path. One Search record carries the criteria into the enumeration callback and the best window
 * so far back out.
 */
#include "program_window_win.h"

#include <wchar.h>

struct Search {
    const wchar_t* windowClass;
    const wchar_t* program;
    enum ProgramMatch match;
    HWND found;
};

static BOOL ContainsIgnoringCase(const wchar_t* text, const wchar_t* part)
{
    size_t length = wcslen(part);
    for (; *text; ++text) {
        if (_wcsnicmp(text, part, length) == 0)
            return TRUE;
    }
    return FALSE;
}

static BOOL PathMatches(const wchar_t* path, DWORD size, const struct Search* search)
{
    if (search->match == kProgramPathContains)
        return ContainsIgnoringCase(path, search->program);
    size_t tail = wcslen(search->program);
    /* The size is the path's length without its terminator: with 20 characters and a tail of 5,
       the comparison starts at 15. The length check keeps that start inside the buffer. */
    return size >= tail && _wcsicmp(path + size - tail, search->program) == 0;
}

static BOOL CALLBACK Visit(HWND window, LPARAM parameter)
{
    struct Search* search = (struct Search*)parameter;
    wchar_t cls[64];
    wchar_t path[MAX_PATH];
    DWORD pid = 0;
    DWORD size = MAX_PATH;
    if (!GetClassNameW(window, cls, 64) || wcscmp(cls, search->windowClass) != 0)
        return TRUE;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return TRUE;
    BOOL same =
        QueryFullProcessImageNameW(process, 0, path, &size) && PathMatches(path, size, search);
    CloseHandle(process);
    if (!same)
        return TRUE;
    /* Of two instances of one program, the one whose window is shown is meant; a hidden one is
       taken only when no other is found. */
    if (!search->found || IsWindowVisible(window))
        search->found = window;
    /* FALSE ends the enumeration at the first shown match; after a hidden one it goes on. */
    return !IsWindowVisible(window);
}

HWND FindProgramWindow(const wchar_t* windowClass, const wchar_t* program, enum ProgramMatch match,
                       int tries)
{
    struct Search search = {windowClass, program, match, NULL};
    /* A hidden match ends the rounds too, so a shown window is preferred only within one
       enumeration. */
    for (int i = 0; i < tries && !search.found; ++i) {
        EnumWindows(Visit, (LPARAM)&search);
        if (!search.found)
            Sleep(100);
    }
    return search.found;
}
