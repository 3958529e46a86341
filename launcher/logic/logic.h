#pragma once
// The launcher's controller: owns every component of the running launcher and holds all of its
// state. Its member functions live in the topic folders of launcher/ (configuration, start-up,
// messages, first downloads, build description, ...); decisions are pure functions there.
#include <windows.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <tinyxml2.h>

#include "foundation/app_list_record.h"
#include "foundation/install_dirs_win.h"
#include "foundation/named_pipe_win.h"
#include "foundation/state_files.h"
#include "foundation/system_win.h"
#include "launcher/client/client_tasks.h"
#include "launcher/command_line.h"
#include "launcher/config/launcher_config.h"
#include "launcher/messages/own_posts.h"
#include "launcher/pages/control_texts.h"
#include "launcher/startup/run_mode.h"
#include "launcher/wizard/dialog_controls_win.h"

#include "launcher/tray/silent_rules.h"
#include "net/downloader_win.h"
#include "update/archive/archive_helper_rar.h"
#include "update/checker/checker_thread_win.h"
#include "update/checker/download_queue.h"
#include "update/checker/ext_app_choice.h"
#include "update/data/url_selector.h"
#include "update/uninstaller/uninstaller_thread_win.h"
#include "update/unpacker/unpacker_thread_win.h"
#include "ui/dialog/dialog_win.h"
#include "ui/dialog/skin_form_notify.h"
#include "ui/fonts/private_fonts_win.h"
#include "ui/lang/language_list.h"
#include "wire/wire.h"

// A state file of the launcher (foundation/state_files.h) in a folder.
inline std::wstring StateFilePath(const std::wstring& folder, StateFile file)
{
    const std::u16string name = StateFileName(file);
    return folder + L"\\" + std::wstring(name.begin(), name.end());
}

class CLogImplW;
struct WizardState;
namespace NetEx {
class CNetTransport;
}

class CLogic : public IDownloaderNotify, public ISkinFormNotify {
public:
    static const int rcNone = ::rcNone;
    static const int rcUninstall = ::rcUninstall;
    static const int rcUninstallFrom = ::rcUninstallFrom;
    static const int rcUninstallGuest = ::rcUninstallGuest;
    static const int rcDownload = ::rcDownload;
    static const int rcCrc = ::rcCrc;
    static const int rcSetLongName = ::rcSetLongName;

    CLogic();
    ~CLogic() override;
    CLogic(const CLogic&) = delete;
    CLogic& operator=(const CLogic&) = delete;

    // What the program's entry hands over before init.
    void SetStartSwitches(const std::wstring& uninstallPath, bool fast, bool runByClient,
                          bool runByClientCritical, bool restart, bool automatic);
    void SetLog(CLogImplW* log);
    std::wstring QueryOsDescription();
    // "/uninstall" ends when another uninstaller holds the machine-wide mutex; every uninstall
    // mode holds it while it runs.
    bool IsOtherUninstallerRunning(int rc);
    void HoldUninstallMutex(int rc);
    void ReleaseUninstallMutex();

    // Controller steps (entry point).
    bool preinit();
    bool LoadConfig();
    bool init(int rc, std::wstring argument);
    bool run();
    void uninit();
    // Frees what init may have set up when it fails (fonts, their temporary folder).
    void ReleaseStartupResources();
    bool IsLauncherLogEnabled() const { return m_bLogLauncher; }

    // IDownloaderNotify.
    void fireCUDFileReceived(CBuffer& body) override;
    void fireKBPartReceived(int received, int total) override;
    void fireKBReceived(CBuffer& body) override;
    void fireLicenseReceived(CBuffer& body) override;
    void fireUpdateXmlReceived(CBuffer& body) override;
    void fireFilePartReceived(CBuffer& body, bool error) override;
    void fireFileReceived() override;
    void fireBytesReceived(int bytes, bool add) override;
    void fireAffiliateReceived() override;
    void fireNetError(int source, int error, int status, const std::string& text) override;

    // ISkinFormNotify: control events of the wizard window.
    void OnBtnClicked(int id) override;
    void OnCBNSelChange(int wParam) override;

    // Window messages of the other threads and processes; timers of the window.
    void OnUserMessage(UINT message, WPARAM wParam, LPARAM lParam);
    bool OnTimer(UINT_PTR id);
    // The fallback look at the assistant's process when its end cannot be waited for.
    bool OnAssistantWatchTimer();

    // Start-up and run modes.
    bool IsDebugMode();
    bool LoadMigrations();
    void DetectRunMode();
    bool CheckCifDat();
    bool PrepareGuestDirectory(const std::wstring& folder);
    bool CheckWriteRights();
    void BuildAppID();
    // The launcher's file name in the install folder, as the configuration names it
    // ("common/shortcut/@file"), and its path there.
    std::wstring LauncherFileName() const;
    std::wstring LauncherPath() const;
    void ClearVirtualStore();

    // Run loop, start of work and shut-down.
    bool StartWork();
    void AskForRuntimeUpdate();
    void Finish();
    bool OnKBInstalled();
    void RequestUpdateXml();
    void ShowUnpackError(const std::string& text, int code);
    std::wstring GetInstallFolder() const { return m_strInstallFolder; }
    std::wstring GetTmpFolder() const { return m_strInstallFolder + L"\\tmp"; }
    HWND FindClientWindow();
    bool IsMultiRunAllowed() const { return m_bDebug || m_bMultiRun; }
    void ActivateClientWindow(HWND window);

    // Build description receipt and server information.
    bool ExtractUpdateXml(const uint8_t* data, size_t size, bool& tooLarge);
    std::wstring GetUpdateXmlPath() const
    {
        return StateFilePath(m_strInstallFolder, StateFile::kBuildDescription);
    }
    bool SaveUpdateXml();
    // Removes the saved description before this run changes a file of the build: it describes
    // the folder again only once every file of the run is whole (SaveUpdateXml).
    void WithdrawUpdateXml();
    bool LoadOldUpdateXml();
    bool InitCheckThread();
    void OnServerInfoReady();
    void OnCheckFinished();
    void OnInstallConfirmed();
    void PrepareInstallFolder();
    void RunExternalApps();
    void CollectVerifiedFiles();
    bool ConnectClientPipe();
    bool IsTrustedClientPipe();

    // Languages (the wizard's language tables do the work).
    bool LoadLanguages();
    bool InitLanguage();
    void SaveLanguage();
    // Applies language number index of the list: the table, the downloader's language and the
    // font slot; unless quiet also the texts, the page's images, the terms text and a repaint;
    // always the language buttons' marks and the step text.
    void OnLanguageSelected(int index, bool quiet);
    std::wstring GetLangString(int number) const;

    // The wizard's pages (the page logic of launcher/pages does the work).
    void ShowMessage(const std::wstring& text, int state, int buttons, bool errorList);
    void ShowMessageString(int stringNumber, int state, int buttons, bool errorList);
    void ShowProgressPage(int kind);
    void ShowTermsPage();
    void ShowStep(int step);
    void EnableInstallControls();
    bool SetInstallFolder(const std::wstring& folder);
    void ShowResultPage(bool success);

    // Download road, retries and server fallback, after the download and self-update.
    void processStartDownload();
    void StartUnpacker();
    bool FreeSpaceOf(const std::wstring& folder, uint64_t& freeBytes);
    void RemoveWorkFolder(const std::wstring& path);
    void AssignDownloadTempNames();
    std::wstring GetDownloadTempName(const DownloadQueueEntry& entry);
    bool QueryHeldBytes(const std::wstring& temp, int64_t& size, uint32_t& crc);
    bool ResumeDownloadQueue();
    void HandOverComplete(const DownloadQueueEntry& entry, const std::wstring& temp);
    std::string LauncherRequestUrl();
    void QueueLauncherUpdate();
    bool CheckAssembledLauncher(const DownloadQueueEntry& entry, const std::wstring& temp);
    bool DownloadNextFile();
    void AddUnpackerTask(DownloadQueueEntry& entry, bool fromTmp, bool bad);
    void OnPartRefused(FilePartResult result);
    void ShowWrongFileMessage();
    void UpdateDownloadProgress(int64_t unpackedBytes);
    void UpdateKBProgress(int received, int total);
    void UpdateAssistantProgress(int percent);
    void SetProgressBar(int id, double percent);
    void SetCustomAddressEditText(const std::wstring& text);
    void StartRetryTimer(unsigned timer);
    void OnUnexpectedAnswer();
    void LogNetworkError(const std::string& request, int error, const std::wstring& errorText,
                         int status);
    std::wstring GetBusyText(const std::string& body);
    void AskUser(int failedStep);
    void AskRetry();
    void ReturnToSavedPage();
    void RetryFailedStep();
    bool RetryLicense();
    bool RetryUpdateXml();
    bool RetryFile();
    // The requests of the first steps; one that cannot be sent goes down the retry road.
    void SendLicenseRequest();
    void SendUpdateXmlRequest();
    void SendKBRequest();
    void SendClientDataRequest();
    void OnRequestNotSent(int source, const char* request);
    void processAfterDownload();
    bool ApplyActions();
    bool IsStartableLauncherImage(const std::wstring& path);
    void RestartLauncher(const std::wstring& file);
    bool replaceLoader();

    // Shut-down waits (see StopWithin): a worker's usual stop and its bound in all, and the
    // transport thread's stop.
    static constexpr DWORD kWorkerStopMs = 1000;
    static constexpr DWORD kWorkerStopBoundMs = 10000;
    static constexpr DWORD kTransportStopMs = 5000;
    void StopWorker(CThread& worker, const wchar_t* name);

    // The wizard window: built from the skin description, its callbacks, fonts and texts.
    void CreateWizard();
    void DestroyWizard();
    HWND DialogWindow() const { return m_dialog.m_hWnd; }
    // Posts to the own window, recorded so that the dispatcher can tell it from a forged copy.
    bool PostToOwnWindow(UINT message, WPARAM wParam, LPARAM lParam);
    bool IsDialogShown() const;
    void ShowDialog(bool show);
    void SetDialogTitle(const std::wstring& title);
    void UnpackFonts();
    bool InitFonts();
    void UninitFonts();
    bool SetControlText(int id, int stringNumber);
    void SetControlTextDirect(int id, const std::wstring& text);
    bool InitTextControls();
    static void DialogMessageCallback(void* context, UINT message, WPARAM wParam, LPARAM lParam);
    static bool DialogTimerCallback(void* context, UINT_PTR timerId);
    void SetUpLanguageControls();
    void InitLanguageControls();
    void MarkLanguageButtons(int index);
    void ReloadCurrentPage();
    bool TermsWanted() const;
    // The page logic's view of the window's controls.

    // Game client start and client tasks (launcher/client/).
    void RunClient();
    bool IsClientRunning();
    // The configured client program, relative to the install folder (the configuration is UTF-8).
    std::wstring ClientProgramName() const;
    void ShowClientStartFailed();
    void OnClientTask(WPARAM id, LPARAM byteCount, bool ownLook);
    bool CompleteClientTask();

    // Silent download and tray icon (launcher/tray/).
    SilentDownloadMode DetectSilentDownloadMode();
    void OnEnumSilentDownloadLauncherWindow(HWND window);
    void AnswerSilentDownload();
    void OnInstanceMessage(UINT message);
    void FindOtherLaunchers(int mode);
    bool IsSilentDatPresent();
    void SetSilentDownload(bool on);
    // The start of a download with silentDownload on: true when the download goes on (in the
    // foreground or hidden), false when the run took another way (ended, client started).
    bool ProcessSilentDownloadDecision();
    void ShowMainWindow(bool show);
    void ShowTrayIcon(bool show);
    void SetTrayIconTooltip();
    void ShowTrayBalloon(bool show);
    void OnTrayIconMessage(LPARAM lParam);
    // Assistant link (launcher/assistant_link/): the elevated assistant's unpacking, start,
    // command record, cancel and end; install and uninstall start; the user's shortcuts; the
    // end of a rename.
    // This run's private folder for the assistant, made on first use; the operating-system
    // update package is written there too, since the assistant looks for it beside itself.
    bool MakeAssistantFolder();
    std::wstring OsUpdatePackagePath() const;
    bool UnpackAssistant();
    bool RunAssistant(int command);
    bool RenameUnpackedAssistant();
    bool AssistantStartFailed();
    void ShowAssistantProgress(int command);
    bool FillDataForAssistant();
    bool SendDataToAssistant();
    void SendAssistantCommand();
    bool CancelAssistant();
    // Lets go of a started assistant that will get no command, and waits for its end.
    void ReleaseAssistant();
    void ForgetAssistantProcess();
    void CheckAssistantEnded();
    void ReactToAssistantResult(int command, int result);
    void DeleteUnpackedAssistant();
    // After the window is gone: a copy that still ran at the finish is waited for a while and
    // deleted once it has ended.
    void DeleteAssistantAfterItsEnd();
    bool CanWriteRegistry(const std::wstring& keyPath);
    bool CanWriteFolder(const std::wstring& folder);
    bool CreateInstallFolder();
    bool StartInstall();
    bool RunTemporaryUninstaller();
    void StartUninstall();
    void AddUninstallLogLine(const std::wstring& text);
    void CreateDesktopIcons();
    void UpdateIcons(bool withMenus);
    void CreateMenuShortcuts();
    bool RunSetLongName();
    void FinishSetLongName();

    // Wizard pages: buttons, message page, page helpers, control texts, install folder.
    void ShowMessageBox(const std::wstring& text, int state, int buttons, bool errorList,
                        int extra);
    void ShowSystemError(const std::wstring& text, DWORD error);
    void SetMessageText(const std::wstring& text);
    void OnMessageBoxOk();
    void OnMessageBoxCancel();
    void OnCustomAddressOk(const std::string& address);
    void BringWizardToFront();
    void ShowExtAppsPage(int page);
    void SaveExtAppsChoice();
    void ShowAssistantProgressPage();
    void ShowDownloadPage();
    void ToggleDetails(bool show);
    void DisableInstallControls();
    void EnableLanguageControls(bool enable);
    void SetCheckBox(int id, bool checked);
    bool CheckSkinControls();
    void SetControlTextParts(int id, const TextPart& format);
    void SetControlTextParts(int id, const TextPart& format, const TextPart& argument);
    void SetControlTextParts(int id, const TextPart& format, const TextPart& first,
                             const TextPart& second);
    void RenderControlText(int id);
    void ChangeInstallFolder();

    // Logging helpers.
    void Log(const std::wstring& text, bool newline = true);
    void LogUtf8(const std::string& text, bool newline = true);
    static void LogSink(void* user, const char* text, int endOfLine);

private:
    // The controller as the page logic, the retry road and the client task handling see it.
    class PageActions;
    struct PageLogic;
    class RetryRoad;
    class ClientTaskLink;
    WizardState PageState();
    static BOOL CALLBACK EnumClientWindowsProc(HWND window, LPARAM context);

    // The controller's state: set by its own steps only.
    std::map<std::string, std::wstring> m_downloadTempNames; // entry -> its temporary file
    int64_t m_unpackTotalBytes = 0; // base of the unpack percentage
    int64_t m_lastUnpackedBytes = 0;
    std::string m_strLauncherRequest; // address of the new launcher, with its query
    CPrivateFonts m_privateFonts;
    CDialogControls m_wizardControls{m_dialog};
    DWORD m_silentOtherProcessId = 0; // the other instance asked at the start
    bool m_bSilentOtherNotSilent = true;
    std::wstring m_strAssistantFolder; // this run's private folder of the unpacked assistant
    HANDLE m_hAssistantWait = nullptr; // the wait for the assistant's end
    std::vector<int32_t> m_assistantClaims; // final results reported by message in this run
    uint32_t m_assistantInitError = 0; // the error of a reported connection failure
    ControlTextMap m_controlTexts; // texts made of parts, rendered again on a language change
    COSInfo m_osInfo;
    bool m_bSilentFinished = false;
    HWND m_hFoundClientWindow = nullptr;
    CNamedPipe m_assistantPipe;
    CNamedPipe m_clientPipe;
    SilentDownloadMode m_silentDownloadMode = sdmFull;
    std::wstring m_strArgument;
    uint32_t m_configCrc = 0;
    std::vector<AppListRecord> m_appList;
    HANDLE m_hUninstallMutex = nullptr;
    bool m_bLauncherUpdate = false;
    std::string m_strLauncherUrl;
    std::string m_strLauncherVersion;
    int m_launcherSize = 0;
    uint32_t m_launcherCrc = 0;
    bool m_bLauncherHasCrc = false;
    HWND m_hClientWindow = nullptr;
    bool m_bClientPipeOpen = false;
    bool m_bWaitingForClientTask = false;
    bool m_bClientFinishing = false;
    std::list<ClientTask> m_clientTasks;
    bool m_bAssistantConnected = false;
    int m_assistantCommand = 0;
    bool m_bAssistantRunPending = false;
    DWORD m_assistantProcessId = 0;
    std::wstring m_strAssistantExe;
    HANDLE m_hAssistantProcess = nullptr;
    bool m_bNetworkNeeded = false;
    bool m_bTransportUp = false;
    bool m_bLogLauncher = false;
    bool m_bLogHttp = false;
    bool m_bRestart = false;
    bool m_bFast = false;
    bool m_bRunByClient = false;
    bool m_bRunByClientCritical = false;
    bool m_bGuest = false;
    bool m_bTray = false;
    bool m_bSilentDownloadAllowed = true;
    bool m_bClientStarted = false;
    bool m_bExitRequested = false;
    bool m_bTrayIconShown = false;
    bool m_bDialogShown = false;
    bool m_bClientStartPending = false;
    bool m_bClientStartFailed = false;
    // What the launcher and its threads posted to its own window and the dispatcher has not
    // taken yet; shared with the client's start thread, which may outlive the controller.
    std::shared_ptr<OwnPostLedger> m_ownPosts = std::make_shared<OwnPostLedger>();
    bool m_bAutomatic = false;
    bool m_bProgressFromZero = false;
    std::wstring m_strTrayTooltip;
    bool m_bRemovedAppIcons = false;
    bool m_bIconDesktop = true;
    bool m_bIconStartMenu = true;
    bool m_bIconPrograms = true;
    bool m_bIconProgramsFolder = false;
    int m_pageSet = 0;
    CUnpackerThread m_unpacker;
    CCheckerThread m_checker;
    CUninstallerThread m_uninstaller;
    AssistantCommandRecord m_assistantRecord;
    std::string m_strUpdateXml;
    std::string m_strOldUpdateXml;
    std::wstring m_strUninstallPath;
    std::wstring m_strFontFolder;
    LanguageList m_languages; // the list, the code index, the first and the current code
    std::wstring m_strTermsText;
    int m_progressKind = 0;
    int m_progressStepNumber = 0;
    int m_lastStepNumber = 0;
    singleton_ptr<CArchiveHelperRar> m_archive;
    tinyxml2::XMLDocument m_skinDoc;
    tinyxml2::XMLDocument m_configDoc;
    tinyxml2::XMLDocument* m_pUpdateDoc = nullptr;
    CDialog m_dialog;
    CDownloader m_downloader;
    std::string m_strRegPath;
    CInstallDirs m_installDirs;
    std::vector<MigrationEntry> m_migrations;
    std::wstring m_strWindowClass;
    std::string m_strShortName;
    std::string m_strFullName;
    std::string m_strIconName;
    std::string m_strProcess;
    std::string m_strClientCommand;
    std::wstring m_strAppId;
    bool m_bDebug = false;
    bool m_bBackNextArrowsInText = true;
    bool m_bPageNumeration = true;
    bool m_bSkipIconsPage = false;
    bool m_bSinglePageMode = false;
    std::wstring m_strNetErrorText;
    bool m_bMultiRun = false;
    bool m_bLoopEnd = false;
    int m_lastProgressKb = 0;
    CUrlSelector m_urlSelector;
    std::string m_strCudKey = kDefaultCudKeyText;
    const char* m_pCudKey = nullptr;
    std::string m_strUpdateUrl;
    std::string m_strLicensePath = "/client/license";
    std::string m_strUpdateRxmlName = "update.rxml";
    std::wstring m_strLauncherCopyPath;
    DownloadQueue m_downloadQueue;
    int m_page = -1;
    int m_savedPage = -1;
    bool m_bUcrtPresent = true;
    std::string m_strKbUrl;
    RunMode m_runMode = rmUnknown;
    int m_rc = 0;
    bool m_bNewLauncherReady = false;
    std::wstring m_strInstallFolder;
    std::wstring m_strTypedFolder;
    std::wstring m_strFullNameW;
    int m_messageStringId = 0;
    int m_messageState = 0;
    int m_savedMessageState = 0;
    CLogImplW* m_pLog = nullptr;
    bool m_bFinishing = false;
    int m_attempts = 0;
    int m_extPageIndex = 0;
    int m_firstExtPage = 0;
    int m_extPageCount = 0;
    std::vector<ExtAppChoice> m_extApps;
    std::vector<IconRecord> m_iconRecords;
    std::vector<std::wstring> m_fontFiles;
    std::vector<std::wstring> m_addedFonts;
    int m_totalSteps = 1;
    bool m_bNumberingOff = false;
    std::map<int, int> m_stepNumbers;
    NetEx::CNetTransport* m_pTransport = nullptr;
    std::set<std::u16string> m_verifiedFiles; // listed names, lower case: this run found them whole
    bool m_bCheckStarted = false; // a check has been started in this run
    int m_handledCheckResult = -1; // the checker result the dispatcher has acted on
    std::string m_strThemePrefix; // the chosen theme folder inside the archive, with "\\"
};

// The "/crc" start command: writes the running launcher's image CRC to crc.txt.
bool WriteCrcFile();
