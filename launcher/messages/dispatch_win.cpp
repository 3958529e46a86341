// CLogic::OnUserMessage: every message of the workers, the downloader, the assistant, the game
// client and other launcher instances. Nothing is ever taken from a message as a pointer:
// results wait in their owners under their locks and a message only wakes the controller.
#include <cstdio>

#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/messages/message_rules.h"
#include "launcher/messages/own_posts_win.h"
#include "net/response_buffer_pool.h"
#include "update/checker/checker_core.h"

// Called by the window procedure on the window's thread. Each case first checks that the message
// fits the current state or a result recorded elsewhere, and logs a refusal if it does not; only
// then does it change anything. After Finish has set m_bFinishing, all messages are dropped
// without a log line.
void CLogic::OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (m_bFinishing)
        return;
    switch (message) {
    case WM_COPYDATA:
        Log(L"OnUserMessage: WM_COPYDATA ignored");
        return;
    case eWindowsMessage_KelvashInitResult: {
        // Collects what this launcher knows about its assistant, so that the message is judged
        // against the launcher's own state and not by its content alone. An unopened pipe gives
        // process id 0.
        AssistantLink link;
        link.runPending = m_bAssistantRunPending;
        link.startedProcessId = m_assistantProcessId;
        link.pipeClientProcessId =
            m_assistantPipe.IsOpen() ? m_assistantPipe.GetPeerProcessId() : 0;
        link.command = m_assistantCommand;
        link.connected = m_bAssistantConnected;
        if (CheckAssistantInit(link, wParam, lParam) != AssistantMessageCheck::Accept) {
            Log(L"OnUserMessage: eWindowsMessage_KelvashInitResult refused (no assistant run "
                L"of this process pending)");
            return;
        }
        // A nonzero lParam means the start failed, and wParam then holds the error. It is only
        // stored here; CheckAssistantEnded decides when to act on it.
        if (lParam != 0) {
            // The failure counts once the assistant has ended (it ends right after it).
            m_assistantInitError = static_cast<uint32_t>(wParam);
            CheckAssistantEnded();
            return;
        }
        Log(L"OnUserMessage: eWindowsMessage_KelvashInitResult", false);
        // Set before the command is sent, so that a later init message is checked with connected
        // already true.
        m_bAssistantConnected = true;
        LogUtf8(AssistantStartText(m_assistantCommand));
        SendAssistantCommand();
        return;
    }
    case eWindowsMessage_KelvashWorkResult: {
        AssistantLink link;
        link.runPending = m_bAssistantRunPending;
        link.command = m_assistantCommand;
        if (CheckAssistantWorkResult(link, wParam) != AssistantMessageCheck::Accept) {
            Log(L"OnUserMessage: eWindowsMessage_KelvashWorkResult refused (no assistant run of "
                L"this command pending)");
            return;
        }
        // Progress can come many times in one run, so it updates the display and leaves before the
        // code for final results.
        if (wParam == eLauncherCmd_Progress) {
            UpdateAssistantProgress(static_cast<int>(lParam));
            return;
        }
        // A final result is the assistant's only when its process ends with it.
        if (m_assistantClaims.size() < kMaxAssistantClaims)
            m_assistantClaims.push_back(static_cast<int32_t>(lParam));
        // Called even when the list is full. Claims beyond kMaxAssistantClaims are dropped, which
        // keeps repeated messages from growing the list without end.
        CheckAssistantEnded();
        return;
    }
    case eWindowsMessage_KelvashNotAdmin:
        if (!m_bAssistantRunPending) {
            Log(L"OnUserMessage: eWindowsMessage_KelvashNotAdmin refused (no assistant run "
                L"pending)");
            return;
        }
        // Shown once the assistant has ended for that reason.
        CheckAssistantEnded();
        return;
    case eWindowsMessage_AssistantEnded:
        CheckAssistantEnded();
        return;
    case eWindowsMessage_ExitRequest: {
        // Posted only by the launcher itself: the client's start thread, the tray menu and
        // the end of a tray download.
        if (!m_ownPosts->Take(message, wParam, lParam)) {
            Log(L"OnUserMessage: eWindowsMessage_ExitRequest refused (not posted by this "
                L"launcher)");
            return;
        }
        // DecideExit works on a copy of the flags. Four of the six are copied back below;
        // runByClient and tray are input only.
        ExitState state;
        state.runByClient = m_bRunByClient;
        state.tray = m_bTray;
        state.clientStarted = m_bClientStarted;
        state.clientStartPending = m_bClientStartPending;
        state.exitRequested = m_bExitRequested;
        state.silentFinished = m_bSilentFinished;
        ExitDecision decision = DecideExit(state, wParam);
        if (decision.logText)
            LogUtf8(decision.logText);
        // Stored before the action is carried out, so that Finish and ShowTrayBalloon run with the
        // new flags.
        m_bClientStarted = state.clientStarted;
        m_bClientStartPending = state.clientStartPending;
        m_bExitRequested = state.exitRequested;
        m_bSilentFinished = state.silentFinished;
        if (decision.action == ExitAction::Finish)
            Finish();
        else if (decision.action == ExitAction::ShowBalloon)
            ShowTrayBalloon(true);
        return;
    }
    case eWindowsMessage_ClientStartFailed:
        if (!m_ownPosts->Take(message, wParam, lParam)) {
            Log(L"OnUserMessage: eWindowsMessage_ClientStartFailed refused (not posted by this "
                L"launcher)");
            return;
        }
        // The start is settled as failed before any branch, so the tray path, which returns early,
        // leaves the same two flags as the others.
        m_bClientStartPending = false;
        m_bClientStartFailed = true;
        // In the tray the silent download is switched off and the case ends here, without the
        // calls to FindOtherLaunchers and ShowClientStartFailed.
        if (m_bTray) {
            SetSilentDownload(false);
            return;
        }
        if (m_bSilentDownloadAllowed && !IsClientRunning())
            FindOtherLaunchers(0);
        ShowClientStartFailed();
        return;
    // OnClientTask's last argument is true only for a post of this launcher. Take is asked only
    // when lParam is 0 or less: a message with lParam 4096 passes false and leaves the records
    // untouched, one with 0 may use up a record.
    case eWindowsMessage_ClientTask:
        if (m_bClientFinishing)
            return;
        // Tasks come only from the client that started this run, over its verified pipe; the
        // byte count is checked where the pipe is read.
        if (m_runMode != rmDownload || !m_clientPipe.IsOpen()) {
            Log(L"OnUserMessage: eWindowsMessage_ClientTask refused (no client pipe)");
            return;
        }
        // A look at the pending tasks is this launcher's own when it recorded posting it.
        OnClientTask(wParam, lParam, lParam <= 0 && m_ownPosts->Take(message, wParam, lParam));
        return;
    // lParam 0 is success, 1 a general failure and 2 a failure with a path and a value. Any other
    // accepted value only clears the pool.
    case eWindowsMessage_UnpackFinished:
        // Only a result the unpacker itself reported, once.
        if (!m_unpacker.TakeFinishedResult(lParam)) {
            Log(L"OnUserMessage: eWindowsMessage_UnpackFinished refused (no unpack result "
                L"waiting)");
            return;
        }
        // Every pack of the road has arrived: the storage kept for further bodies goes.
        NetEx::SharedResponsePool().Clear();
        if (lParam == 0) {
            Log(L"Finish unpack thread .. OK");
            Log(L"Unpack thread time: " + m_unpacker.TimeSplitText());
            // With a new launcher ready, the launch button is pressed for the user, except when
            // the client started this run without the critical switch. So runByClient true with
            // critical false does nothing here, while true with true, or runByClient false,
            // presses it.
            if (m_bNewLauncherReady) {
                if (!(m_bRunByClient && !m_bRunByClientCritical))
                    OnBtnClicked(kLaunchButton);
            } else {
                processAfterDownload();
            }
        } else if (lParam == 1 || lParam == 2) {
            std::wstring status;
            int32_t value = 0;
            std::string path;
            // The three status fields belong together and are copied under one lock. Logging and
            // the error display come after the release, so the unpacker's lock is not held during
            // them.
            EnterCriticalSection(&m_unpacker.Lock());
            status = m_unpacker.m_strStatusText;
            value = m_unpacker.m_statusValue;
            path = m_unpacker.m_strStatusPath;
            LeaveCriticalSection(&m_unpacker.Lock());
            Log(L"Finish unpack thread .. Fail");
            Log(status);
            if (lParam == 1)
                ShowMessageString(19, msFatal, mbOk, false);
            else
                ShowUnpackError(path, value);
        }
        return;
    case eWindowsMessage_CheckFinished: {
        // The number in the message must equal the checker's own last result and differ from the
        // one handled last. After crDescriptionReady, a crFinished is accepted once; a second
        // crFinished is refused.
        int result = m_checker.LastResult();
        // Only the result the checker itself recorded, once: a forged message finds none.
        if (!m_bCheckStarted || static_cast<LPARAM>(result) != lParam ||
            result == m_handledCheckResult) {
            Log(L"OnUserMessage: eWindowsMessage_CheckFinished refused (no check result "
                L"waiting)");
            return;
        }
        // Recorded before the reaction, so that a repeat arriving while a handler runs is already
        // refused.
        m_handledCheckResult = result;
        switch (result) {
        // The launcher's size, checksum, address and version are fetched first; then the case
        // continues as crFinished does, since the update document is needed here too. Only the log
        // line differs.
        case crNewLauncher:
            Log(L"Finish check thread .. OK, only launcher update");
            m_bLauncherUpdate =
                m_checker.GetLauncherInfo(m_launcherSize, m_launcherCrc, m_bLauncherHasCrc,
                                          m_strLauncherUrl, m_strLauncherVersion);
            // fall through
        case crFinished:
            if (result == crFinished)
                Log(L"Finish check thread .. OK");
            m_pUpdateDoc = m_checker.NewDocument();
            // Without a document there is nothing to continue with, so it ends in the same message
            // as a failed check.
            if (m_pUpdateDoc)
                OnCheckFinished();
            else
                ShowMessageString(21, msFatal, mbOk, false);
            break;
        // An interim result: no document is taken, and a later crFinished or crFailed still passes
        // the test above.
        case crDescriptionReady:
            Log(L"Server info ready");
            OnServerInfoReady();
            break;
        case crFailed:
            Log(L"Finish check thread .. Fail");
            ShowMessageString(21, msFatal, mbOk, false);
            break;
        default:
            break;
        }
        return;
    }
    case eWindowsMessage_UninstallFinished:
        // The run mode is tested first, so in another mode the uninstaller's result is not taken.
        if (m_runMode != rmUninstaller || !m_uninstaller.TakeFinishedResult(lParam)) {
            Log(L"OnUserMessage: eWindowsMessage_UninstallFinished refused (no uninstall result "
                L"waiting)");
            return;
        }
        ShowResultPage(lParam == 0);
        return;
    case eWindowsMessage_UnpackProgress:
        // The message's lParam is cut to what an LPARAM holds; the unpacker keeps the whole.
        UpdateDownloadProgress(m_unpacker.ProgressBytes());
        return;
    case eWindowsMessage_UninstallProgress:
        UpdateAssistantProgress(static_cast<int>(lParam));
        return;
    case eWindowsMessage_DownloadBytes:
        m_downloader.OnDownloadBytes(lParam);
        return;
    case eWindowsMessage_RequestDone:
        // The downloader gets no argument from this message and has to find the finished requests
        // itself. A nonzero lParam is therefore refused and not passed on.
        if (lParam != 0) {
            Log(L"OnUserMessage: eWindowsMessage_RequestDone refused (a request is never "
                L"passed in a message)");
            return;
        }
        m_downloader.OnRequestDoneMessage();
        return;
    case eWindowsMessage_TransportError:
        m_downloader.OnTransportErrorMessage();
        return;
    case eWindowsMessage_IconTrayCallbackMessage:
        OnTrayIconMessage(lParam);
        return;
    // The three share one handler, which gets the message number to tell them apart.
    case eWindowsMessage_LeaveSilentDownload:
    case eWindowsMessage_AskSilentDownload:
    case eWindowsMessage_ShowLauncher:
        OnInstanceMessage(message);
        return;
    // Unknown numbers end here: the window procedure returns 0 for the whole range, so they do not
    // reach DefWindowProcW either.
    default:
        return;
    }
}

// Messages that are checked with m_ownPosts->Take have to be posted this way, with m_ownPosts
// passed along. An exit request posted directly with PostMessageW would be refused as foreign.
bool CLogic::PostToOwnWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostOwnMessage(m_ownPosts.get(), DialogWindow(), message, wParam, lParam);
}

// The reactions to a final result of the assistant's current command.
void CLogic::ReactToAssistantResult(int command, int result)
{
    // A command without a name is reported and ends here, before DecideWorkResult is asked.
    const char* name = AssistantCommandName(command);
    if (!name) {
        Log(L"error: unknown eLauncherCmd");
        ShowMessageString(102, msFatal, mbOk, false);
        return;
    }
    // The line is ended at once only for eLauncherCmd_KillProcess. For other commands it stays
    // open, and the result text is added to the same line.
    LogUtf8(std::string("::") + name, command == eLauncherCmd_KillProcess);
    if (command != eLauncherCmd_KillProcess)
        LogUtf8(AssistantResultLogText(result, 0));
    // DecideWorkResult only chooses, from the command, the result and the current command; the
    // effects are all in the cases below. This keeps the choice apart from the window and the
    // download.
    switch (DecideWorkResult(command, result, m_assistantCommand)) {
    case WorkAction::CreateIconsAndPrepareFolder:
        CreateDesktopIcons();
        PrepareInstallFolder();
        break;
    case WorkAction::NoFreeSlotBox: {
        std::wstring format = GetLangString(110);
        // The name is put in by hand, not by a format function, so other percent signs in the text
        // or the name stay plain characters. With "No slot for %s!" at is 12: the first 12
        // characters, the name and the rest from 14 are joined. Only the first %s is replaced, and
        // a text without one is shown unchanged.
        size_t at = format.find(L"%s");
        ShowMessage(at == std::wstring::npos
                        ? format
                        : format.substr(0, at) + m_strFullNameW + format.substr(at + 2),
                    3, 0, true);
        break;
    }
    // Uses the same text as the kill and long name failures, but as a folder problem and with the
    // last flag true; those two are fatal.
    case WorkAction::InstallFailedBox:
        ShowMessageString(109, msFolderProblem, mbOk, true);
        break;
    case WorkAction::KBInstalled:
        OnKBInstalled();
        break;
    case WorkAction::KBFailedBox:
        ShowMessageString(117, msFatal, mbOk, false);
        break;
    case WorkAction::UninstallResultPage:
        ShowResultPage(result == 0);
        break;
    case WorkAction::KillFailedBox:
        ShowMessageString(109, msFatal, mbOk, false);
        break;
    case WorkAction::StartWork:
        StartWork();
        break;
    case WorkAction::RightsFailedBox:
        ShowMessageString(70, msFatal, mbOk, false);
        break;
    case WorkAction::UpdateIconsThenDownload:
        // Icons are updated before the download is started; the next case is the same without this
        // step.
        UpdateIcons(false);
        processStartDownload();
        break;
    case WorkAction::StartDownload:
        processStartDownload();
        break;
    case WorkAction::Finish:
        Finish();
        break;
    case WorkAction::FinishSetLongName:
        // Must come before Finish, which posts the quit message and makes later messages be
        // ignored.
        FinishSetLongName();
        Finish();
        break;
    case WorkAction::SetLongNameFailedBox:
        ShowMessageString(109, msFatal, mbOk, false);
        break;
    // Both are listed without an action, so that the switch names them and their missing reaction
    // is visible as intended.
    case WorkAction::Nothing:
    case WorkAction::UnknownCommand:
        break;
    }
}
