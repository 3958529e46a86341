// Silent download: the instances of one launcher agree who works, the download may go on
// hidden while the game client runs, and the tray state is entered and left here.
#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/process_kill_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/client/process_match_win.h"
#include "launcher/logic/logic.h"
#include "launcher/messages/message_rules.h"
#include "launcher/pages/control_ids.h"

namespace {

const DWORD kInstanceMessageWaitMs = 5000;

std::wstring SilentPipeName(DWORD processId)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\pipe\\launcher_silent_%d", static_cast<int>(processId));
    return name;
}

// The pipe that a launcher asking another to show itself holds open while it asks, named after
// the asked process: the asked one learns from it which process asks.
std::wstring ShowPipeName(DWORD processId)
{
    wchar_t name[64];
    swprintf(name, 64, L"\\\\.\\pipe\\launcher_show_%d", static_cast<int>(processId));
    return name;
}

// The process that holds the show pipe of this process, 0 when none does.
DWORD ShowRequestingProcess()
{
    CNamedPipe pipe;
    if (!pipe.Connect(ShowPipeName(GetCurrentProcessId())))
        return 0;
    DWORD asking = pipe.GetPeerProcessId();
    pipe.Close();
    return asking;
}

// True when another process runs this very program (an instance of the same installation).
bool OtherInstanceRuns()
{
    return !FindProcessesByPath(GetModuleFilePath()).empty();
}

} // namespace

SilentDownloadMode CLogic::DetectSilentDownloadMode()
{
    std::vector<DWORD> others = FindProcessesByPath(GetModuleFilePath());
    m_silentOtherProcessId = 0;
    m_bSilentOtherNotSilent = true;
    if (!others.empty()) {
        m_silentOtherProcessId = others.front();
        Log(L"Searching for launcher windows...");
        for (HWND window : ProcessTopLevelWindows(m_silentOtherProcessId))
            OnEnumSilentDownloadLauncherWindow(window);
    }
    SilentModeInput input;
    input.uninstaller = m_runMode == rmUninstaller;
    input.restart = m_bRestart;
    input.otherInstances = static_cast<int>(others.size());
    input.otherInTray = !m_bSilentOtherNotSilent;
    input.silentAllowed = m_bSilentDownloadAllowed;
    SilentDownloadMode mode = DecideSilentDownloadMode(input);
    LogUtf8(SilentModeLogText(mode));
    return mode;
}

void CLogic::OnEnumSilentDownloadLauncherWindow(HWND window)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != m_silentOtherProcessId)
        return;
    CNamedPipe pipe;
    if (!pipe.Create(SilentPipeName(m_silentOtherProcessId))) {
        Log(L"OnEnumSilentDownloadLauncherWindow: CreatePipe .. fail");
        return;
    }
    DWORD_PTR result = 0;
    if (SendMessageTimeoutW(window, eWindowsMessage_AskSilentDownload, 0, 0,
                            SMTO_BLOCK | SMTO_ABORTIFHUNG, kInstanceMessageWaitMs, &result)) {
        uint8_t state = 0;
        DWORD available = 0;
        // The answer was written while the message was handled; only the asked process counts.
        if (PeekNamedPipe(pipe.Handle(), nullptr, 0, nullptr, &available, nullptr) &&
            available >= 1 && pipe.IsPeerProcess(m_silentOtherProcessId) && pipe.Read(&state, 1))
            m_bSilentOtherNotSilent = state == 0;
    }
    pipe.Close();
}

void CLogic::AnswerSilentDownload()
{
    Log(L"AnswerSilentDownload()");
    HANDLE pipe =
        CreateFileW(SilentPipeName(GetCurrentProcessId()).c_str(), GENERIC_WRITE, 0, nullptr,
                    OPEN_EXISTING, SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
    if (pipe == INVALID_HANDLE_VALUE) {
        Log(L"AnswerSilentDownload() : OpenPipe .. fail");
        return;
    }
    // Only a launcher of this installation asks: the pipe's creator runs this same program.
    ULONG server = 0;
    if (!GetNamedPipeServerProcessId(pipe, &server) || server == GetCurrentProcessId() ||
        lstrcmpiW(ProcessImagePath(server).c_str(), GetModuleFilePath().c_str()) != 0) {
        Log(L"AnswerSilentDownload() : OpenPipe .. fail (not a launcher of this installation)");
        CloseHandle(pipe);
        return;
    }
    uint8_t state = m_bTray ? 1 : 0;
    DWORD written = 0;
    // No flush: the asking instance reads only after this message has been answered.
    if (!WriteFile(pipe, &state, 1, &written, nullptr) || written != 1)
        Log(L"AnswerSilentDownload() : SendPipe .. fail");
    CloseHandle(pipe);
}

void CLogic::OnInstanceMessage(UINT message)
{
    switch (message) {
    case eWindowsMessage_AskSilentDownload:
        AnswerSilentDownload();
        return;
    case eWindowsMessage_LeaveSilentDownload:
        if (!m_bTray || !OtherInstanceRuns()) {
            Log(L"OnUserMessage: eWindowsMessage_LeaveSilentDownload refused (not in tray state "
                L"or no other launcher of this installation)");
            return;
        }
        SetSilentDownload(false);
        return;
    case eWindowsMessage_ShowLauncher: {
        // Only a launcher of this program asks, the temporary uninstaller copy above all: the
        // process holding the show pipe runs these same bytes.
        DWORD asking = ShowRequestingProcess();
        if (asking == 0 || asking == GetCurrentProcessId() ||
            !RunsCopyOfProgram(asking, GetModuleFilePath())) {
            Log(L"OnUserMessage: eWindowsMessage_ShowLauncher refused (not asked by a launcher "
                L"of this program)");
            return;
        }
        Log(L"OnUserMessage: eWindowsMessage_ShowLauncher");
        ShowTrayIcon(false);
        ShowMainWindow(true);
        return;
    }
    default:
        return;
    }
}

void CLogic::FindOtherLaunchers(int mode)
{
    if (mode == 0) {
        if (!m_bSilentDownloadAllowed)
            return;
        // Sent rather than posted: the other launcher takes the request only while a launcher
        // of its installation runs, and this one may end right after asking.
        for (DWORD process : FindProcessesByPath(GetModuleFilePath())) {
            for (HWND window : ProcessTopLevelWindows(process)) {
                DWORD_PTR result = 0;
                SendMessageTimeoutW(window, eWindowsMessage_LeaveSilentDownload, 0, 0,
                                    SMTO_BLOCK | SMTO_ABORTIFHUNG, kInstanceMessageWaitMs, &result);
            }
        }
        return;
    }
    std::wstring path = LauncherPath();
    for (DWORD process : FindProcessesByPath(path)) {
        // Held while asking: the asked launcher reads from it who asks.
        CNamedPipe pipe;
        if (!pipe.Create(ShowPipeName(process)))
            Log(L"FindOtherLaunchers: CreatePipe .. fail");
        for (HWND window : ProcessTopLevelWindows(process)) {
            DWORD_PTR result = 0;
            SendMessageTimeoutW(window, eWindowsMessage_ShowLauncher, 0, 0,
                                SMTO_BLOCK | SMTO_ABORTIFHUNG, kInstanceMessageWaitMs, &result);
        }
        pipe.Close();
        if (!KillProcessesByPath(path))
            break;
    }
}

bool CLogic::IsSilentDatPresent()
{
    return FileExists(StateFilePath(m_strInstallFolder, StateFile::kSilentDownload));
}

void CLogic::SetSilentDownload(bool on)
{
    if (on == m_bTray)
        return;
    Log(on ? L"SetSilentDownload(true);" : L"SetSilentDownload(false);");
    if (on) {
        m_bTray = true;
        if (!(m_bRunByClient && !m_bRunByClientCritical)) {
            SetCurrentDirectoryW((m_strInstallFolder + L"\\").c_str());
            HWND client = FindClientWindow();
            if (client && !IsMultiRunAllowed())
                ActivateClientWindow(client);
            else
                RunClient();
        }
        ShowTrayIcon(true);
        ShowMainWindow(false);
        return;
    }
    LeaveSilentInput input;
    input.mode = m_silentDownloadMode;
    HWND client = FindClientWindow();
    if (client && !IsMultiRunAllowed())
        ActivateClientWindow(client);
    input.clientActivated = m_bClientStarted;
    input.startedByClient = m_bRunByClient || m_bRunByClientCritical;
    input.exitRequested = m_bExitRequested;
    input.clientStartFailed = m_bClientStartFailed;
    input.clientWindowFound = client != nullptr;
    input.clientStartPending = m_bClientStartPending;
    if (m_bRunByClient)
        m_bRunByClientCritical = true;
    switch (DecideLeaveSilent(input)) {
    case LeaveSilentAction::Restart:
        m_bTray = false;
        ShowTrayBalloon(false);
        // The installed launcher starts again with "/restart" and applies what waits in tmp.
        RestartLauncher(LauncherFileName());
        break;
    case LeaveSilentAction::SetUnpack: {
        m_bTray = false;
        Log(m_bClientStartFailed ? L"  .. run client error, setUnpack()" : L"  .. setUnpack()");
        ShowTrayIcon(false);
        ShowMainWindow(true);
        EnterCriticalSection(&m_unpacker.Lock());
        bool enable = !m_unpacker.m_bUnpackingEnabled;
        m_unpacker.m_bUnpackingEnabled = true;
        LeaveCriticalSection(&m_unpacker.Lock());
        if (enable)
            m_unpacker.Wake();
        break;
    }
    case LeaveSilentAction::Ignore:
        Log(L"  .. ignore");
        break;
    }
}

bool CLogic::ProcessSilentDownloadDecision()
{
    // A launcher that the running game client started with "/download" works on the client's
    // tasks: the client always runs then, and the table would end the run before its task.
    if (!m_bSilentDownloadAllowed || m_runMode == rmDownload)
        return true;
    DownloadStartInput input;
    input.mode = m_silentDownloadMode;
    input.canRun = m_checker.IsRunnable();
    input.runByClient = m_bRunByClient;
    input.runByClientCritical = m_bRunByClientCritical;
    input.newLauncherNeeded = m_bLauncherUpdate || m_checker.IsNewLauncher();
    input.restart = m_bRestart;
    if (m_bRunByClient && !m_bRunByClientCritical && input.newLauncherNeeded) {
        Log(L"  .. runByClient - new launcher available, exit");
        Finish();
        return false;
    }
    HWND client = FindClientWindow();
    input.clientWindowFound = client != nullptr;
    input.silentDatPresent = IsSilentDatPresent();
    input.clientRunning = IsClientRunning();
    input.multiRunOrDebug = IsMultiRunAllowed();
    input.queueEmpty = m_downloadQueue.empty();
    DownloadStartDecision decision = DecideDownloadStart(input);
    m_silentDownloadMode = decision.mode;
    std::wstring blocker = Wide(m_checker.RunBlockerText());
    if (decision.silentRestartBlocker)
        blocker += L"run blocker: [silent restart]";
    Log(decision.canRun ? L"bCanRun = true" : L"bCanRun = false");
    if (!decision.canRun)
        Log(L"  .. " + blocker);
    switch (decision.action) {
    case DownloadStartAction::Download:
        return true;
    case DownloadStartAction::DownloadHidden:
        SetSilentDownload(true);
        return true;
    case DownloadStartAction::Finish:
        Finish();
        return false;
    case DownloadStartAction::FindOthersThenFinish:
        FindOtherLaunchers(0);
        Finish();
        return false;
    case DownloadStartAction::RaiseClientThenFinish:
        if (client)
            ActivateClientWindow(client);
        Finish();
        return false;
    case DownloadStartAction::LaunchButton:
        OnBtnClicked(kLaunchButton);
        return false;
    case DownloadStartAction::ApplyWithoutDownload: {
        SaveUpdateXml();
        AfterApplyInput after;
        after.needExit = ApplyActions();
        after.runByClient = m_bRunByClient;
        after.clientWindowFound = client != nullptr;
        after.multiRunOrDebug = IsMultiRunAllowed();
        switch (DecideAfterApply(after)) {
        case DownloadStartAction::RaiseClientThenFinish:
            ActivateClientWindow(client);
            Finish();
            break;
        case DownloadStartAction::LaunchButton:
            OnBtnClicked(kLaunchButton);
            break;
        default:
            Finish();
            break;
        }
        return false;
    }
    }
    return true;
}
