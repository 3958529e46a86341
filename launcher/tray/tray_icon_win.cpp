// The notification-area icon of a hidden download: icon, tip, balloon, menu, and showing or
// hiding the wizard window.
#include <windows.h>

#include <shellapi.h>

#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/logic/logic.h"
#include "launcher/messages/message_rules.h"

namespace {

// The shell knows an icon by its window and this number together, so adding, changing and deleting
// must use the same one.
const UINT kTrayIconId = 1;
const int kTrayIconResource = 101;
// Menu commands must not be 0, which TrackPopupMenu returns when nothing was chosen.
const UINT kMenuShowCommand = 32775;
const UINT kMenuExitCommand = 32773;

// Cuts the text to fit and ends it with a zero: capacity 128 takes at most 127 units. The capacity
// must be at least 1, and the cut ignores surrogate pairs, so callers shorten the text with
// TruncateUtf16 first.
void CopyText(wchar_t* target, size_t capacity, const std::u16string& text)
{
    size_t count = text.size() < capacity - 1 ? text.size() : capacity - 1;
    for (size_t i = 0; i < count; ++i)
        target[i] = static_cast<wchar_t>(text[i]);
    target[count] = 0;
}

// The fields that identify the icon, with the rest zeroed; uFlags stays 0 until the caller names
// the fields it fills.
NOTIFYICONDATAW IconData(HWND dialog)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof(data);
    data.hWnd = dialog;
    data.uID = kTrayIconId;
    return data;
}

} // namespace

void CLogic::ShowMainWindow(bool show)
{
    HWND dialog = DialogWindow();
    // Without a window the shown flag keeps its former value too.
    if (!dialog)
        return;
    ShowWindow(dialog, show ? SW_SHOW : SW_HIDE);
    if (show) {
        HWND foreground = GetForegroundWindow();
        DWORD foregroundThread = foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
        DWORD ownThread = GetCurrentThreadId();
        // Windows limits which thread may take the foreground. Sharing the input state of the
        // thread that has it lets the calls below succeed more often; a thread cannot be attached
        // to itself, hence the comparison.
        bool attached = foregroundThread && foregroundThread != ownThread &&
                        AttachThreadInput(foregroundThread, ownThread, TRUE);
        BringWindowToTop(dialog);
        SetForegroundWindow(dialog);
        // Undone only after a successful attach, or the two threads would go on sharing focus and
        // keyboard state.
        if (attached)
            AttachThreadInput(foregroundThread, ownThread, FALSE);
    }
    m_bDialogShown = show;
}

void CLogic::ShowTrayIcon(bool show)
{
    // Keeps a repeated call from adding the icon twice or deleting it twice.
    // ShowTrayBalloon(false) clears the same flag.
    if (show == m_bTrayIconShown)
        return;
    Log(show ? L"ShowTrayIcon(true);" : L"ShowTrayIcon(false);");
    HWND dialog = DialogWindow();
    NOTIFYICONDATAW data = IconData(dialog);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = eWindowsMessage_IconTrayCallbackMessage;
    // LoadIconW returns a shared icon, so it is not destroyed afterwards.
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTrayIconResource));
    CopyText(data.szTip, ARRAYSIZE(data.szTip), TrayIconTip(Utf16(m_strFullNameW)));
    Shell_NotifyIconW(show ? NIM_ADD : NIM_DELETE, &data);
    m_bTrayIconShown = show;
}

void CLogic::SetTrayIconTooltip()
{
    if (!m_bTrayIconShown)
        return;
    Log(L"SetTrayIconTooltip();");
    NOTIFYICONDATAW data = IconData(DialogWindow());
    // With the tip as the sole flag, the shell keeps the icon and callback message set when it was
    // added.
    data.uFlags = NIF_TIP;
    CopyText(data.szTip, ARRAYSIZE(data.szTip),
             TrayProgressTip(Utf16(m_strFullNameW), Utf16(m_strTrayTooltip)));
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

// Hiding removes the whole icon, not just the balloon, and clears the flag. Showing modifies an
// existing icon, so ShowTrayIcon(true) has to come first.
void CLogic::ShowTrayBalloon(bool show)
{
    Log(show ? L"ShowTrayBalloon(true);" : L"ShowTrayBalloon(false);");
    NOTIFYICONDATAW data = IconData(DialogWindow());
    if (!show) {
        Shell_NotifyIconW(NIM_DELETE, &data);
        m_bTrayIconShown = false;
        return;
    }
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_INFO;
    data.uCallbackMessage = eWindowsMessage_IconTrayCallbackMessage;
    data.hIcon = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kTrayIconResource));
    // The limits 255 and 63 are one below the shell's buffers of 256 and 64 units, which leaves
    // room for the closing zero.
    CopyText(data.szInfo, ARRAYSIZE(data.szInfo),
             TruncateUtf16(Utf16(GetLangString(15)), kBalloonTextLimit));
    CopyText(data.szInfoTitle, ARRAYSIZE(data.szInfoTitle),
             TruncateUtf16(Utf16(m_strFullNameW), kBalloonTitleLimit));
    data.dwInfoFlags = NIIF_INFO;
    Shell_NotifyIconW(NIM_MODIFY, &data);
}

void CLogic::OnTrayIconMessage(LPARAM lParam)
{
    // Another program can post this message number as well, so without an icon on show it is not
    // acted on.
    if (!m_bTrayIconShown) {
        Log(L"OnUserMessage: eWindowsMessage_IconTrayCallbackMessage refused (no tray icon)");
        return;
    }
    HWND dialog = DialogWindow();
    switch (lParam) {
    case WM_LBUTTONDOWN:
        ShowMainWindow(!IsDialogShown());
        return;
    case WM_RBUTTONDOWN: {
        HMENU menu = CreatePopupMenu();
        if (!menu)
            return;
        bool shown = IsDialogShown();
        // Both labels carry the same command, which toggles the window; only the wording follows
        // its present state.
        AppendMenuW(menu, MF_STRING, kMenuShowCommand, GetLangString(shown ? 11 : 10).c_str());
        AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
        AppendMenuW(menu, MF_STRING, kMenuExitCommand, GetLangString(12).c_str());
        POINT cursor = {};
        GetCursorPos(&cursor);
        // The menu's owner must be in the foreground, or a click outside would not close the menu.
        SetForegroundWindow(dialog);
        // The chosen item comes back from the menu itself, not as a WM_COMMAND that any
        // program of the desktop could post to this thread or window as well.
        UINT chosen = static_cast<UINT>(TrackPopupMenu(
            menu, TPM_LEFTALIGN | TPM_BOTTOMALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
            cursor.x, cursor.y, 0, dialog, nullptr));
        // The empty message forces a task switch to this window after the menu, the usual
        // companion of the foreground call above; without it the next menu may close at once.
        PostMessageW(dialog, WM_NULL, 0, 0);
        DestroyMenu(menu);
        // A dismissed menu gives 0 and matches neither command. Exit is posted, so it is handled
        // after this handler has returned.
        if (chosen == kMenuExitCommand)
            PostToOwnWindow(eWindowsMessage_ExitRequest, 1, 0);
        else if (chosen == kMenuShowCommand)
            ShowMainWindow(!IsDialogShown());
        return;
    }
    // A balloon that times out ends the launcher just as a click on it does; the icon goes first,
    // so that none is left behind.
    case NIN_BALLOONTIMEOUT:
    case NIN_BALLOONUSERCLICK:
        Log(L"eWindowsMessage_IconTrayCallbackMessage: WM_BALLOONCLICK or WM_BALLOONCLOSE - exit");
        ShowTrayBalloon(false);
        Finish();
        return;
    default:
        return;
    }
}
