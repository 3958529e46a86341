/* What the notification area shows, as the shell's own windows tell it: one line per shown
   balloon ("balloon LEFT TOP RIGHT BOTTOM TEXT", screen pixels, the text as the balloon holds it),
   one per shown tray window ("tray LEFT TOP RIGHT BOTTOM") and one per tip the shell keeps for
   its icons, shown or not ("tip TEXT"), UTF-8 on standard output.
     tray_balloons */
#include <windows.h>

#include <commctrl.h>
#include <stddef.h>
#include <stdio.h>

static void PrintUtf8(const wchar_t* text)
{
    char buffer[1024];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (length > 0)
        fwrite(buffer, 1, (size_t)length - 1, stdout);
}

/* TTTOOLINFOW as a 64-bit process lays it out: the shell of 64-bit Windows reads this record
   when a 32-bit build of this program asks it for its tips. */
typedef struct {
    UINT cbSize;
    UINT uFlags;
    UINT64 hwnd;
    UINT64 uId;
    RECT rect;
    UINT64 hinst;
    UINT64 lpszText;
    UINT64 lParam;
    UINT64 lpReserved;
} ToolInfo64;
_Static_assert(sizeof(ToolInfo64) == 72 && offsetof(ToolInfo64, lpszText) == 48,
               "the 64-bit layout of TTTOOLINFOW");

/* True when the process runs as a 64-bit program while this one is a 32-bit program on 64-bit
   Windows. */
static BOOL IsWiderProcess(HANDLE process)
{
    BOOL self = FALSE, other = FALSE;
    return IsWow64Process(GetCurrentProcess(), &self) && self && IsWow64Process(process, &other) &&
           !other;
}

/* The record asking for one tool's text, laid out as the tool tip's process reads it, with the
   text buffer at `text` in that process; its size. */
static size_t ToolRecord(BOOL wider, BYTE* text, BYTE* record)
{
    if (wider) {
        ToolInfo64 info;
        ZeroMemory(&info, sizeof info);
        info.cbSize = sizeof info;
        info.lpszText = (UINT64)(ULONG_PTR)text;
        CopyMemory(record, &info, sizeof info);
        return sizeof info;
    }
    TTTOOLINFOW info;
    ZeroMemory(&info, sizeof info);
    info.cbSize = sizeof info;
    info.lpszText = (wchar_t*)text;
    CopyMemory(record, &info, sizeof info);
    return sizeof info;
}

/* The texts of a tool tip window's tools. The window belongs to the shell's process: the tool
   record and its text buffer are placed in that process, where the tool tip writes them. */
static void PrintTips(HWND tooltip)
{
    enum { kTextChars = 1024, kRecordBytes = 128 };
    DWORD process_id = 0;
    GetWindowThreadProcessId(tooltip, &process_id);
    if (process_id == GetCurrentProcessId())
        return;
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                     PROCESS_QUERY_LIMITED_INFORMATION,
                                 FALSE, process_id);
    if (!process)
        return;
    BOOL wider = IsWiderProcess(process);
    BYTE* remote = VirtualAllocEx(process, NULL, kRecordBytes + kTextChars * sizeof(wchar_t),
                                  MEM_COMMIT, PAGE_READWRITE);
    DWORD_PTR count = 0;
    if (remote && SendMessageTimeoutW(tooltip, TTM_GETTOOLCOUNT, 0, 0, SMTO_ABORTIFHUNG, 5000, &count)) {
        for (DWORD_PTR i = 0; i < count; ++i) {
            BYTE record[kRecordBytes];
            size_t record_size = ToolRecord(wider, remote + kRecordBytes, record);
            wchar_t text[kTextChars];
            ZeroMemory(text, sizeof text);
            DWORD_PTR found = 0;
            if (!WriteProcessMemory(process, remote, record, record_size, NULL) ||
                !WriteProcessMemory(process, remote + kRecordBytes, text, sizeof text, NULL) ||
                !SendMessageTimeoutW(tooltip, TTM_ENUMTOOLSW, i, (LPARAM)remote, SMTO_ABORTIFHUNG,
                                     5000, &found) ||
                !found ||
                !ReadProcessMemory(process, remote + kRecordBytes, text, sizeof text, NULL))
                continue;
            text[kTextChars - 1] = 0;
            printf("tip ");
            PrintUtf8(text);
            printf("\n");
        }
    }
    if (remote)
        VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    CloseHandle(process);
}

static BOOL CALLBACK Visit(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t name[64];
    RECT rect;
    if (GetClassNameW(window, name, 64) && lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 &&
        !(GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON))
        PrintTips(window);
    if (!IsWindowVisible(window) || !GetClassNameW(window, name, 64) ||
        !GetWindowRect(window, &rect))
        return TRUE;
    if (lstrcmpiW(name, TOOLTIPS_CLASSW) == 0 &&
        (GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON)) {
        /* The tool tip's window text is the tip it shows; asked like any window's text, so the
           system carries it across processes. */
        wchar_t text[512] = L"";
        DWORD_PTR copied = 0;
        SendMessageTimeoutW(window, WM_GETTEXT, 512, (LPARAM)text, SMTO_ABORTIFHUNG, 5000, &copied);
        text[511] = 0;
        printf("balloon %ld %ld %ld %ld ", rect.left, rect.top, rect.right, rect.bottom);
        PrintUtf8(text);
        printf("\n");
    } else if (lstrcmpiW(name, L"Shell_TrayWnd") == 0 ||
               lstrcmpiW(name, L"__winex11_standalone_tray") == 0) {
        printf("tray %ld %ld %ld %ld\n", rect.left, rect.top, rect.right, rect.bottom);
    }
    return TRUE;
}

int wmain(void)
{
    EnumWindows(Visit, 0);
    fflush(stdout);
    return 0;
}
