// Every window message to and from the launcher's wizard window, in one table: its number, who
// posts it and what wParam and lParam carry. The window hands WM_COPYDATA and every number from
// WM_USER + 1300 to WM_USER + 1800 to the controller's dispatcher (WM_USER = 0x400).
#pragma once
#include <cstdint>

enum eWindowsMessage : uint32_t {
    // The assistant: wParam its process id (or the last error), lParam 0 connected or
    // CntOpenPipe.
    eWindowsMessage_KelvashInitResult = 0x914, // WM_USER + 1300
    // The assistant: wParam the command (or eLauncherCmd_Progress), lParam its eAssistantError
    // (or the percent done).
    eWindowsMessage_KelvashWorkResult = 0x915, // WM_USER + 1301
    // The assistant, when it runs without administrator rights.
    eWindowsMessage_KelvashNotAdmin = 0x916, // WM_USER + 1302
    // The game client's start thread (wParam 0, started), the notification-area menu's exit item
    // (1) and the end of a silent download (2).
    eWindowsMessage_ExitRequest = 0x9DC, // WM_USER + 1500
    // The game client's start thread.
    eWindowsMessage_ClientStartFailed = 0x9DD, // WM_USER + 1501
    // The game client: wParam the task id, lParam the byte count of the task text on the pipe;
    // the launcher itself with 0, 0 to look at the tasks waiting.
    eWindowsMessage_ClientTask = 0xA0E, // WM_USER + 1550
    // The unpacker: lParam 0 queue done, 1 package or assembling error, 2 a file was not
    // created or written.
    eWindowsMessage_UnpackFinished = 0xA40, // WM_USER + 1600
    // The checker: lParam a CheckResult, wParam 0 (the controller reads the results from the
    // checker, nothing travels as a pointer).
    eWindowsMessage_CheckFinished = 0xA41, // WM_USER + 1601
    // The uninstaller: lParam 0 done, 1 refused (folder too short or not an installation of this
    // product).
    eWindowsMessage_UninstallFinished = 0xA42, // WM_USER + 1602
    // The unpacker: lParam the bytes unpacked or copied so far, within an archive including a
    // share of it.
    eWindowsMessage_UnpackProgress = 0xA43, // WM_USER + 1603
    // The uninstaller: lParam the percent done, 0 to 100.
    eWindowsMessage_UninstallProgress = 0xA44, // WM_USER + 1604
    // The downloader: lParam the bytes of the last read pass.
    eWindowsMessage_DownloadBytes = 0xA9A, // WM_USER + 1690
    // The downloader's wake-up: finished requests are queued.
    eWindowsMessage_RequestDone = 0xA9B, // WM_USER + 1691
    // The notification-area icon: wParam the icon id, lParam the mouse or balloon notification.
    eWindowsMessage_IconTrayCallbackMessage = 0xAA5, // WM_USER + 1701
    // Another launcher instance, posted.
    eWindowsMessage_LeaveSilentDownload = 0xAAE, // WM_USER + 1710
    // Another launcher instance, sent: answered on the silent-download pipe.
    eWindowsMessage_AskSilentDownload = 0xAAF, // WM_USER + 1711
    // Another launcher instance, sent.
    eWindowsMessage_ShowLauncher = 0xAB0, // WM_USER + 1712

    // The launcher's own wake-ups besides the table above.
    // The assistant's process has ended: the controller looks at the process.
    eWindowsMessage_AssistantEnded = 0x917, // WM_USER + 1303
    // The downloader: a transport error is queued.
    eWindowsMessage_TransportError = 0xA9C, // WM_USER + 1692

    // Posted by the launcher to the game client's window.
    eWindowsMessage_LauncherConnected = 0xA72, // WM_USER + 1650
    eWindowsMessage_TaskState = 0xA73, // WM_USER + 1651
};
