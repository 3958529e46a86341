/* What the notification area shows, as the shell's own windows tell it: one line per shown
   balloon ("balloon LEFT TOP RIGHT BOTTOM TEXT", screen pixels, the text as the balloon holds it)
   and one per shown tray window ("tray LEFT TOP RIGHT BOTTOM"), UTF-8 on standard output.
     tray_balloons */
#include <windows.h>

#include <commctrl.h>
#include <stdio.h>

static void PrintUtf8(const wchar_t* text)
{
    char buffer[1024];
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, buffer, sizeof buffer, NULL, NULL);
    if (length > 0)
        fwrite(buffer, 1, (size_t)length - 1, stdout);
}

static BOOL CALLBACK Visit(HWND window, LPARAM unused)
{
    (void)unused;
    wchar_t name[64];
    RECT rect;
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
