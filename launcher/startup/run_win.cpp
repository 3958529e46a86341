// CLogic::run, the start of work and the helpers around the game client's window.
#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/text_convert_win.h"
#include "foundation/thread_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/first_downloads/first_downloads.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/wizard_pages.h"
#include "ui/window/pending_exception_win.h"
#include "launcher/messages/message_rules.h"
#include "launcher/pages/wizard_pages.h"
#include "net/net_transport_win.h"

namespace {

// Language string numbers: the question goes with the Yes and No buttons, the notice with OK
// alone, and the last is the text of the message's link.
const int kRuntimeUpdateQuestion = 114;
const int kRuntimeUpdateNotice = 115;
const int kRuntimeUpdateLinkText = 118;

void RaiseWindow(HWND window)
{
    // SetForegroundWindow does not restore a minimized window, so the placement is set to
    // SW_RESTORE first. GetWindowPlacement needs length filled in beforehand; if it fails, the
    // window is still brought forward.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    if (GetWindowPlacement(window, &placement)) {
        placement.showCmd = SW_RESTORE;
        SetWindowPlacement(window, &placement);
    }
    SetForegroundWindow(window);
}

// A key press that reached the wizard window or one of its controls; a message posted to the
// thread itself (no window) comes from no key of the player's.
bool CameToWindow(HWND window, HWND target)
{
    // IsChild accepts descendants at any depth but not the window itself, hence the separate
    // comparison.
    return window != nullptr && target != nullptr &&
           (target == window || IsChild(window, target) != FALSE);
}

} // namespace

// Takes the launcher from the early checks through the wizard to the end of the message loop. True
// covers every ordinary ending, including leaving early because clients still run or a client
// window was found; false comes only after one of the catch blocks below.
bool CLogic::run()
{
    if (m_bRunByClient && m_bRunByClientCritical) {
        Log(L"");
        Log(L"Run by client:");
        Log(L"  .. waiting for clients closing...");
        // The install folder is set to the program's own folder just for these checks and emptied
        // again afterwards, so that the later choice of folder does not start from it.
        m_strInstallFolder = GetModuleDirectory();
        bool running = true;
        // Up to 20 checks with a one-second pause after each that still finds a client, so the
        // wait lasts about 20 seconds at most, plus the time of the checks. The launcher goes on
        // as soon as one check finds none.
        for (int i = 0; i < 20 && running; ++i) {
            running = IsClientRunning();
            if (running)
                Sleep(1000);
        }
        m_strInstallFolder.clear();
        Log(running ? L"    .. not all clients closed, exit"
                    : L"    .. all clients closed, continue run launcher");
        Log(L"");
        if (running)
            return true;
    }
    m_silentDownloadMode = DetectSilentDownloadMode();
    if (m_silentDownloadMode == sdmExit) {
        Log(L"run(): SilentDownloadMode == sdmExit");
        return true;
    }
    try {
        // Looks for a client that is already open and hands over to it instead of starting a
        // second round. Debug, multi-run and download starts skip the search, and so does the full
        // silent mode unless it is an install.
        if (!m_bDebug && !m_bMultiRun && m_runMode != rmDownload &&
            (m_silentDownloadMode != sdmFull || m_runMode == rmInstall)) {
            // Returning here is before CreateWizard, so there is no wizard to take down.
            if (HWND client = FindClientWindow()) {
                m_bClientStarted = true;
                RaiseWindow(client);
                return true;
            }
        }
        CreateWizard();
        // A rename and an uninstall of a given folder keep that folder; every other mode takes
        // the registered or default folder (an update: the program's own).
        bool givenFolder =
            m_runMode == rmSetLongName ||
            (m_runMode == rmUninstaller && (m_rc == rcUninstallFrom || m_rc == rcUninstallGuest));
        // The wizard has to exist before the progress page below is shown. An empty string leaves
        // the choice of the folder to SetInstallFolder.
        SetInstallFolder(givenFolder ? m_strInstallFolder : std::wstring());
        ShowProgressPage(m_runMode == rmSetLongName ? 7 : 2);
        if (m_runMode != rmInstall)
            BuildAppID();
        // Started by the game client: the work goes on in the notification area, whose balloon
        // ends the launcher once it is done.
        if (!m_bRunByClient || m_bRunByClientCritical)
            ShowDialog(true);
        else
            SetSilentDownload(true);
        // Both branches lead on into the message loop, where the answers and the results of
        // requests arrive. With the runtime missing, work does not start here; once the package is
        // installed, OnKBInstalled repeats the write check and calls StartWork.
        if (!m_bUcrtPresent) {
            AskForRuntimeUpdate();
        } else if (CheckWriteRights()) {
            StartWork();
        }

        Log(L"Msg cycle - start");
        MSG message;
        // GetMessageW returns 0 for WM_QUIT and -1 on failure, and both end the loop. m_bLoopEnd
        // is looked at only between messages, so setting it while the thread waits in GetMessageW
        // takes effect after the next message arrives.
        while (!m_bLoopEnd && GetMessageW(&message, nullptr, 0, 0) > 0) {
            // The notification-area menu's items are acted on where the menu returns them
            // (OnTrayIconMessage): no WM_COMMAND of this thread counts as the player's choice.
            if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE && m_bSinglePageMode &&
                m_runMode != rmSetLongName && CameToWindow(DialogWindow(), message.hwnd)) {
                // Escape ends the launcher only in single-page mode and never during a rename. The
                // key message itself still goes through the normal dispatch below.
                CancelAssistant();
                Finish();
            }
            // True means the dialog has used the message up, and dispatching it as well would
            // handle it twice.
            if (!m_dialog.PreTranslateMessage(&message)) {
                TranslateMessage(&message);
                DispatchMessageW(&message);
            }
            // What a window procedure could not throw is thrown here.
            RethrowPendingException();
        }
        Log(L"Msg cycle - finish");
        DestroyWizard();
        // Leaves a quit request with the thread, so that any further message loop on it ends too.
        PostQuitMessage(0);
        return true;
    } catch (const char* text) {
        Log(L"run: ", false);
        Log(AnsiToWide(text ? text : ""));
    } catch (const std::exception& error) {
        Log(L"run: ", false);
        LogUtf8(error.what());
    } catch (int code) {
        // A skin the window cannot be built from (its SkinLoadError).
        Log(L"run: skin load error " + std::to_wstring(code));
    } catch (...) {
        Log(L"run: unknown exception");
    }
    // Reached from every catch block, also when the exception came before or in the middle of
    // CreateWizard, so DestroyWizard has to cope with a wizard that is absent or half built.
    DestroyWizard();
    return false;
}

// Carries out the run mode's work up to its first network request; the replies are handled later
// from the message loop. It can run a second time through OnKBInstalled, so its steps must bear
// repeating. True also covers stops where a message was shown to the player; false means an
// exception, which is swallowed here and does not reach the handlers in run.
bool CLogic::StartWork()
{
    try {
        // The order of the conditions matters: replaceLoader is not called at all for downloads
        // and renames. When it returns false, the work ends here without counting as a failure.
        if (m_runMode != rmDownload && m_runMode != rmSetLongName && !replaceLoader())
            return true;
        if (m_runMode == rmUninstaller) {
            // A plain uninstall hands over to a temporary copy of the uninstaller and finishes
            // this process once that copy runs. The other uninstall commands stay in this process
            // and show their step in the wizard.
            if (m_rc == rcUninstall) {
                ShowProgressPage(1);
                // Painted now: the launcher ends as soon as the uninstaller's copy has started.
                if (DialogWindow())
                    UpdateWindow(DialogWindow());
            } else {
                m_page = m_bSinglePageMode ? 2 : 6;
                ShowStep(m_page);
            }
            SetDialogTitle(GetLangString(99));
            if (m_rc == rcUninstall && RunTemporaryUninstaller())
                Finish();
        }
        if (m_runMode == rmSetLongName) {
            Log(L"Process SetLongName Started", false);
            ClearVirtualStore();
            std::u16string folder =
                ParseSetLongNameValues(std::u16string(m_strArgument.begin(), m_strArgument.end()))
                    .newFolder;
            // Checked before the assistant is started, so a refused folder name never reaches the
            // rename command.
            if (!IsAcceptableNewFolder(folder)) {
                Log(L"SetLongName - new folder refused: " +
                    std::wstring(folder.begin(), folder.end()));
                ShowMessageString(109, msFatal, mbOk, false);
                return true;
            }
            // The applications installed in the folder move with it: the rename's records
            // carry them, so that their shortcuts are made anew in the new folder.
            std::vector<AppListRecord> apps;
            // Read into a local list first, so a failed read leaves m_appList as it was.
            if (ReadAppList(m_strInstallFolder, apps))
                m_appList = apps;
            RunAssistant(eLauncherCmd_SetLongName);
        }
        // Work that needs no network ends here, before a transport thread is created.
        if (!m_bNetworkNeeded)
            return true;
        ShowProgressPage(3);
        // m_bTransportUp is set only after the session is open and the downloader is connected. A
        // later call therefore skips this block after a success and tries again with a new
        // transport after a failure.
        if (!m_bTransportUp) {
            auto* transport = new NetEx::CNetTransport();
            transport->SetLauncherLog(&CLogic::LogSink, this);
            bool started = transport->Start(5000);
            // Three outcomes decide who owns the transport. With an open session m_pTransport
            // takes it; without one its thread is told to quit and the object is deleted within
            // the stop time. If the start failed, it is deleted only when its thread no longer
            // runs, because a live thread would go on using freed memory.
            if (started) {
                NetEx::TransportSettings settings;
                settings.agent = "Mozilla/5.0 (Trident/7.0; rv:11.0)";
                if (transport->OpenSession(settings)) {
                    Log(L"Net transport successfully initialized");
                    if (m_bLogHttp) {
                        NetEx::TransportLogSettings* logSettings =
                            new NetEx::TransportLogSettings();
                        logSettings->enabled = true;
                        logSettings->directory = WideToAnsi(GetModuleDirectory()) + "\\";
                        // The settings belong to the transport once it accepts them, so they are
                        // deleted here only when it refuses.
                        if (!transport->SetLogSettings(logSettings))
                            delete logSettings;
                    }
                    m_pTransport = transport;
                } else {
                    transport->PostQuit();
                    StopAndDeleteWithin(transport, kTransportStopMs);
                }
            } else if (!transport->ThreadStillRuns()) {
                delete transport; // a window thread still starting ends by itself later
            }
            m_downloader.SetContextName("CLogic thread");
            m_downloader.SetLog(m_pLog);
            if (m_pTransport) {
                m_downloader.SetNotify(this);
                m_downloader.SetTransport(m_pTransport);
                SetCurrentThreadName("CLogic thread");
                Log(L"Downloader successfully initialized");
                if (!m_urlSelector.SelectedURL().empty())
                    m_downloader.SetServerUrl(m_urlSelector.SelectedURL());
                m_bTransportUp = true;
            }
            if (DialogWindow())
                m_downloader.SetUiWindow(DialogWindow());
            // Without a transport no request can be sent, so the fatal message is the end of this
            // attempt.
            if (!m_bTransportUp) {
                ShowMessageString(71, msFatal, mbOk, false);
                return true;
            }
        }
        switch (ChooseFirstRequest(m_bUcrtPresent, m_runMode, m_bSinglePageMode)) {
        case FirstRequest::KB:
            ShowDownloadPage();
            SendKBRequest();
            break;
        case FirstRequest::License:
            SendLicenseRequest();
            break;
        case FirstRequest::UpdateXml:
            RequestUpdateXml();
            break;
        }
        return true;
    } catch (...) {
        return false;
    }
}

// The universal C runtime is missing: Yes fetches the system update that brings it when one is
// known for this system, No (or OK when none is known) goes on without it.
void CLogic::AskForRuntimeUpdate()
{
    const bool known = !m_strKbUrl.empty();
    ShowMessageBox(GetLangString(known ? kRuntimeUpdateQuestion : kRuntimeUpdateNotice),
                   msRuntimeMissing, known ? mbYesNo : mbOk, false, meLink);
    SetControlTextParts(kMessageLink, TextPart::LangString(kRuntimeUpdateLinkText));
}

void CLogic::RequestUpdateXml()
{
    // Keeps a second update request from being sent once the check has started. An install still
    // on page 1 moves to the terms page instead.
    if (m_bCheckStarted) {
        if (m_runMode == rmInstall && m_page == 1)
            ShowTermsPage();
        return;
    }
    SendUpdateXmlRequest();
}

bool CLogic::OnKBInstalled()
{
    // Set before StartWork, whose choice of the first request depends on this flag.
    m_bUcrtPresent = true;
    // StartWork sets the server address only while it brings the transport up. If the transport is
    // already up from fetching the package, that block is skipped and the address has to be set
    // here.
    if (!m_urlSelector.SelectedURL().empty())
        m_downloader.SetServerUrl(m_urlSelector.SelectedURL());
    // StartWork runs only with write rights, so false can mean either missing rights or an
    // exception during the work.
    return CheckWriteRights() && StartWork();
}

// Called by EnumWindows for each top-level window, with the CLogic object passed through context.
// TRUE goes on to the next window; FALSE ends the search after the match has been stored in
// m_hFoundClientWindow.
BOOL CALLBACK CLogic::EnumClientWindowsProc(HWND window, LPARAM context)
{
    auto* logic = reinterpret_cast<CLogic*>(context);
    wchar_t className[1024] = {};
    if (!GetClassNameW(window, className, 1024) || logic->m_strWindowClass != className)
        return TRUE;
    logic->Log(L"Found client window, checking Id... ", false);
    // Windows of the same class may belong to another game, so the window is asked whether the
    // short name is its own. The local copy keeps the bytes alive until the send returns. The size
    // counts the terminating zero: "abc" is sent as 4 bytes.
    std::string identity = logic->m_strShortName;
    COPYDATASTRUCT data = {};
    data.dwData = 1000;
    data.cbData = static_cast<DWORD>(identity.size() + 1);
    data.lpData = const_cast<char*>(identity.c_str());
    DWORD_PTR answer = 0;
    // The timeout of 5 seconds and SMTO_ABORTIFHUNG keep a window that does not respond from
    // blocking the launcher; the search then goes on with the next one. The answer is valid only
    // when the call succeeds, and zero means that the name is not the window's.
    if (!SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                             SMTO_BLOCK | SMTO_ABORTIFHUNG, 5000, &answer)) {
        // The error code is read before anything is logged, as further system calls could replace
        // it.
        wchar_t line[96];
        swprintf(line, 96, L"failed to send message, error code = %u.",
                 static_cast<unsigned>(GetLastError()));
        logic->Log(line);
        return TRUE;
    }
    if (answer == 0) {
        logic->Log(L"doesn't match.");
        return TRUE;
    }
    logic->Log(L"match.");
    logic->m_hFoundClientWindow = window;
    return FALSE;
}

HWND CLogic::FindClientWindow()
{
    Log(L"Searching for client windows...");
    // Cleared first, so that a search without a match returns null and not the window of an
    // earlier search. EnumWindows returns only after the callbacks are done, so the member can be
    // read right after it.
    m_hFoundClientWindow = nullptr;
    EnumWindows(&EnumClientWindowsProc, reinterpret_cast<LPARAM>(this));
    return m_hFoundClientWindow;
}

void CLogic::ActivateClientWindow(HWND window)
{
    // Set even when no window is found. A null window asks for a search, which can take several
    // seconds when clients do not respond.
    m_bClientStarted = true;
    if (!window)
        window = FindClientWindow();
    if (window)
        RaiseWindow(window);
}

void CLogic::ShowUnpackError(const std::string& text, int code)
{
    std::wstring system;
    // Code 0 means that there is no system error to explain, and the system text stays empty. It
    // also stays empty when Windows has no message for the code, as FormatMessageW then returns
    // length 0.
    if (code != 0) {
        wchar_t buffer[2049] = {};
        // Ignoring inserts is required because no arguments are passed for placeholders such as %1
        // in system messages.
        DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                      nullptr, static_cast<DWORD>(code), 0, buffer, 2048, nullptr);
        system.assign(buffer, length);
    }
    std::u16string message = UnpackErrorText(
        Utf16(Utf8ToWide(text)), code, Utf16(GetLangString(20) + L"\n" + GetLangString(39)),
        Utf16(GetLangString(6)), Utf16(GetLangString(7)), Utf16(system));
    ShowMessage(Wide(message), msFatal, mbOk, false);
}
