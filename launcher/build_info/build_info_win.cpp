// The build description's receipt, the checker start and what follows "server info ready".
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/build_info/build_info.h"
#include "launcher/logic/logic.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/messages/message_rules.h"
#include "net/download_errors.h"
#include "update/data/local_file.h"
#include "update/data/text_convert.h"

// Unpacks the description and starts the check. On failure the previous m_strUpdateXml stays, the
// custom URL is not accepted and no check starts.
void CLogic::fireUpdateXmlReceived(CBuffer& body)
{
    Log(L"update.rxml Received");
    bool tooLarge = false;
    if (!ExtractUpdateXml(body.Data(), body.Size(), tooLarge)) {
        m_attempts = 6;
        // A description that would unpack past its limit is refused like an answer past the
        // answer's limit: named as such, with that error number.
        int error = 0;
        if (tooLarge) {
            error = NetEx::kErrorBodyOverLimit;
            char line[160];
            std::snprintf(line, sizeof line,
                          "update.rxml refused: update.xml unpacks past its limit of %u bytes "
                          "(error 0x%08X, %u bytes received)",
                          static_cast<unsigned>(kMaxUpdateXmlSize), static_cast<unsigned>(error),
                          static_cast<unsigned>(body.Size()));
            LogUtf8(line);
        }
        // Only the oversized description has an error number; a broken archive or a missing entry
        // is reported with 0.
        fireNetError(4, error, 0, WideToUtf8(GetLangString(21)));
        return;
    }
    // Reached only once the body has unpacked, so an address that delivered something unusable is
    // not accepted.
    m_urlSelector.AcceptCustomURL();
    Log(L"");
    Log(L"--- start Update.xml ---");
    Log(L"");
    Log(Utf8ToWide(m_strUpdateXml));
    Log(L"");
    Log(L"--- end Update.xml ---");
    Log(L"");
    // InitCheckThread reads the old description only for a fast start. An update that ends in a
    // full check needs it loaded here.
    if (m_runMode == rmUpdate)
        LoadOldUpdateXml();
    InitCheckThread();
}

bool CLogic::ExtractUpdateXml(const uint8_t* data, size_t size, bool& tooLarge)
{
    std::string text;
    // The leading :: picks the free function; without it the member of the same name would hide
    // it.
    if (!::ExtractUpdateXml(data, size, text, &tooLarge))
        return false;
    m_strUpdateXml = text;
    return true;
}

// False means either that there was nothing fit to save or that writing failed; only the second is
// logged.
bool CLogic::SaveUpdateXml()
{
    if (!MaySaveUpdateXml(Utf16(m_strInstallFolder), m_strUpdateXml))
        return false;
    // Written beside and renamed into place: the saved description is the old one or the new
    // one, never a torn file the next fast start would trust.
    if (!ReplaceLocalFile(Utf16(GetUpdateXmlPath()), m_strUpdateXml.data(),
                          m_strUpdateXml.size())) {
        Log(L"Can not save update.xml");
        return false;
    }
    Log(L"Save update.xml");
    return true;
}

void CLogic::WithdrawUpdateXml()
{
    // A fast check trusts the saved description instead of reading the files. A run that ends
    // before its files are whole (a kill, a power cut, a failed write) must not leave it there:
    // the folder then holds some files of the new build, which a later fast check against
    // another build would take for the old ones. Without it the next check reads every file.
    const std::wstring path = GetUpdateXmlPath();
    if (DeleteFileW(path.c_str())) {
        Log(L"Remove update.xml until the update is whole");
        return;
    }
    // Read straight after the failed delete, before another call can replace it. A file or folder
    // that is not there is already the wanted state, so it is not logged.
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
        Log(L"Can not remove update.xml (error " + std::to_wstring(error) + L")");
}

// Replaces m_strOldUpdateXml only after a complete read; on any failure the earlier text stays. An
// empty file counts as success and gives an empty text, so a caller that needs content must test
// for it.
bool CLogic::LoadOldUpdateXml()
{
    // Share mode 0: the open fails while another handle has the file open, and nobody can change
    // it during the read.
    HANDLE file = CreateFileW(GetUpdateXmlPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // The limit is checked before the text is allocated, and it also keeps the size within the
    // DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 &&
              size.QuadPart <= static_cast<LONGLONG>(kMaxUpdateXmlSize);
    std::string text;
    if (ok && size.QuadPart > 0) {
        text.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // A read shorter than the measured size is refused, so a partial description is not taken
        // for the old one.
        ok = ReadFile(file, &text[0], static_cast<DWORD>(text.size()), &read, nullptr) &&
             read == text.size();
    }
    CloseHandle(file);
    if (!ok)
        return false;
    m_strOldUpdateXml = text;
    Log(L"Load old update.xml");
    return true;
}

// Chooses the kind of check, ends a running one, hands the checker its inputs and starts it.
// Waiting for a client task is the exception: it leaves the checker alone and goes straight on to
// OnServerInfoReady.
bool CLogic::InitCheckThread()
{
    m_bWaitingForClientTask = false;
    CheckKindInput input;
    input.mode = m_runMode;
    input.fastSwitch = m_bFast;
    input.clientTaskPending = !m_clientTasks.empty();
    // The order of the tests matters: the file is read only for a fast start outside download
    // mode. An empty saved description counts as not loaded and leads to a full check.
    input.previousLoaded =
        m_runMode != rmDownload && m_bFast && LoadOldUpdateXml() && !m_strOldUpdateXml.empty();
    CheckKind kind = ChooseCheckKind(input);
    bool mayDelete = false;
    if (kind == CheckKind::Fast) {
        Log(L"Init check thread (fast mode)");
    } else {
        Log(L"Init check thread");
        if (kind == CheckKind::WaitForTask) {
            Log(L"Wait task for download");
            OnServerInfoReady();
            return true;
        }
        if (kind == CheckKind::Full) {
            // Deleting is considered for a full check only; the other kinds keep mayDelete false.
            mayDelete =
                CheckerMayDelete(m_runMode, IsClientRunning(), m_silentDownloadMode == sdmFull);
            Log(L"bCanDelete = ", false);
            Log(mayDelete ? L"true" : L"false");
        }
    }
    // A running check ends before its inputs change.
    m_checker.Finish(INFINITE);

    HWND owner = DialogWindow();
    // With no install folder set, the launcher's own folder is checked.
    std::u16string folder =
        Utf16(m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder);
    switch (kind) {
    case CheckKind::Fast:
        m_checker.InitFast(folder, Utf16(LauncherFileName()), m_languages.currentCode,
                           m_strUpdateXml, m_strOldUpdateXml, owner, &m_downloadQueue);
        break;
    case CheckKind::AddPackages:
        // front() is valid here: AddPackages is chosen only when m_clientTasks was not empty.
        m_checker.InitAddPackages(folder, m_strUpdateXml, owner, &m_downloadQueue,
                                  m_clientTasks.front().packs);
        break;
    default: {
        // When deleting is allowed and the silent download's state file exists, the checker gets
        // an empty old description instead of the loaded one.
        bool silentPending =
            mayDelete && FileExists(StateFilePath(Wide(folder), StateFile::kSilentDownload));
        m_checker.Init(folder, Utf16(LauncherFileName()), m_languages.currentCode, m_strUpdateXml,
                       silentPending ? std::string() : m_strOldUpdateXml, owner, &m_downloadQueue,
                       m_runMode == rmUpdate, mayDelete);
        break;
    }
    }
    // Both are set before Start, so even a check that ends at once finds the state of the new run.
    // UpdateIcons and CreateMenuShortcuts ask the checker for changes only once m_bCheckStarted is
    // set.
    m_handledCheckResult = -1;
    m_bCheckStarted = true;
    Log(L"Start check thread");
    m_checker.Start();
    return true;
}

// Takes what the new description says and moves the wizard on. Download mode leaves early; the
// other modes first count the extra pages and fix the step numbers, then open the page or press
// the button for their mode.
void CLogic::OnServerInfoReady()
{
    const tinyxml2::XMLElement* root = m_checker.NewDescriptionRoot();
    const char* version = root ? root->Attribute("clientVersion") : nullptr;
    // A missing or empty attribute leaves the downloader's version as it was.
    if (version && *version)
        m_downloader.SetClientVersion(version);
    m_checker.SetAddPkgPath(
        Utf16(StateFilePath(m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder,
                            StateFile::kAddedPackages)));

    // A download for the client shows no numbered pages: it connects the pipe first, or goes on at
    // once when the pipe is already open.
    if (m_runMode == rmDownload) {
        if (!m_bClientPipeOpen) {
            ConnectClientPipe();
        } else {
            OnBtnClicked(12380);
        }
        return;
    }

    if (m_runMode == rmUpdate)
        ReadAppList(m_strInstallFolder.empty() ? GetModuleDirectory() : m_strInstallFolder,
                    m_checker.AppRecords());
    // Cleared first, so a second description does not add to the first one's applications. A fast
    // start leaves the list empty and so has no extra pages.
    m_extApps.clear();
    if (!m_bFast)
        m_checker.GetNewExtApps(m_extApps);
    m_extPageCount = ExtAppPageCount(static_cast<int>(m_extApps.size()));
    if (m_runMode == rmUpdate) {
        // An update shows numbers when it has extra pages or m_bPageNumeration is set. An install
        // leaves the flag untouched; the remaining modes switch numbering off.
        m_bNumberingOff = m_extPageCount == 0 && !m_bPageNumeration;
        std::vector<IconRecord> removed;
        // Must be known before the step numbers are computed, since it decides whether an update
        // has the assistant's page. OnCheckFinished reads it again later.
        m_bRemovedAppIcons = m_checker.GetRemovedApps(removed) && !removed.empty();
    } else if (m_runMode != rmInstall) {
        m_bNumberingOff = true;
    }
    StepNumberInput steps;
    steps.mode = m_runMode;
    steps.singlePageMode = m_bSinglePageMode;
    steps.skipIconsPage = m_bSkipIconsPage;
    steps.guest = m_bGuest;
    steps.removedIcons = m_bRemovedAppIcons;
    steps.extPageCount = m_extPageCount;
    StepNumbers numbers = ComputeStepNumbers(steps);
    m_stepNumbers = numbers.pages;
    m_firstExtPage = numbers.firstExtPage;
    m_progressStepNumber = numbers.progressStepNumber;
    m_lastStepNumber = numbers.lastStepNumber;
    m_totalSteps = numbers.totalSteps;
    // The window keeps one displayed number per page; pages the skin lacks get none.
    for (const auto& page : m_stepNumbers)
        m_dialog.SetStepNumber(page.first, page.second);
    m_dialog.m_totalSteps = m_totalSteps;
    m_dialog.m_numberingOff = m_bNumberingOff;

    // An update goes on without waiting for the user. A multi-page install stops at the terms
    // page; a single-page run enables its controls and presses its button only when automatic. A
    // rename opens no page here.
    if (m_runMode == rmUpdate) {
        OnBtnClicked(12380);
    } else if (!m_bSinglePageMode) {
        if (m_runMode == rmInstall)
            ShowTermsPage();
    } else if (m_runMode != rmSetLongName) {
        EnableInstallControls();
        ShowStep(4);
        if (m_bAutomatic)
            OnBtnClicked(12354);
    }
}

// Icon changes come before the download. A standard installation hands them to the assistant, and
// this method returns without starting the download; a guest updates its own shortcuts and goes
// straight on.
void CLogic::OnCheckFinished()
{
    if (m_bRemovedAppIcons) {
        if (!m_bGuest) {
            RunAssistant(eLauncherCmd_IconUpdate);
            return;
        }
        UpdateIcons(true);
    }
    processStartDownload();
}

void CLogic::OnInstallConfirmed()
{
    SaveLanguage();
    // A typed folder needs at least 4 characters: "C:\" has 3 and is refused, "C:\G" passes. An
    // empty one keeps the folder already set.
    if (m_strTypedFolder.size() >= 4) {
        SetInstallFolder(m_strTypedFolder);
    } else if (!m_strTypedFolder.empty()) {
        Log(L"Unable create dest directory");
        ShowMessageString(93, msFolderProblem, mbOk, true);
        return;
    }
    ClearVirtualStore();
    // StartInstall is tried only in an install. When it returns true the folder is not prepared
    // here; in other modes, or when it returns false, preparation follows at once.
    if (m_runMode != rmInstall || !StartInstall())
        PrepareInstallFolder();
}

// Makes the folder ready and lets the checker go on. Each failure shows a message and returns
// before Release.
void CLogic::PrepareInstallFolder()
{
    if (!IsDirectory(m_strInstallFolder) && !CreateInstallFolder()) {
        ShowMessageString(93, msFolderProblem, mbOk, true);
        return;
    }
    ShowProgressPage(4);
    if (m_runMode == rmInstall) {
        m_strLauncherCopyPath = LauncherPath();
        std::wstring own = GetModuleFilePath();
        // When the launcher already runs from the target path there is nothing to copy, and
        // copying a file onto itself would fail. The comparison ignores case, as Windows paths do.
        // FALSE lets the copy replace an older launcher.
        if (_wcsicmp(own.c_str(), m_strLauncherCopyPath.c_str()) != 0 &&
            !CopyFileW(own.c_str(), m_strLauncherCopyPath.c_str(), FALSE)) {
            ShowSystemError(L"", GetLastError());
            return;
        }
        BuildAppID();
    }
    // The user's choice is handed over before Release, so the released checker already has it.
    std::set<std::u16string> chosen;
    for (const ExtAppChoice& app : m_extApps) {
        if (app.chosen)
            chosen.insert(app.exec);
    }
    m_checker.SetChosenApps(chosen);
    m_checker.Release();
}

void CLogic::RunExternalApps()
{
    if (m_extApps.empty())
        return;
    Log(L"");
    Log(L"--- Run external applications ---");
    Log(L"");
    bool admin = false;
    // A failed query counts as not being an administrator, so the program is then started with
    // "runas", which asks for elevation.
    bool isAdmin = IsUserAdmin(admin) && admin;
    for (ExtAppChoice& app : m_extApps) {
        // Set before the tests below, so applications that were not chosen or could not start are
        // marked as well.
        app.launched = true;
        if (!app.chosen)
            continue;
        std::wstring path = m_strInstallFolder + L"\\" + Wide(app.exec);
        Log(L"  Run ext file: " + path);
        // Only a program inside the install folder that this run's checker verified.
        if (!IsAllowedExternalAppPath(app.exec) ||
            !m_verifiedFiles.count(LowerAsciiLetters(app.exec))) {
            Log(L"   .. fail - not a verified program of the install folder");
            continue;
        }
        if (!FileExists(path)) {
            Log(L"   .. fail - file not found");
            continue;
        }
        // Kept in a local: info holds only pointers, and the text has to live until
        // ShellExecuteExW returns.
        std::wstring parameters = Wide(app.cmdl);
        SHELLEXECUTEINFOW info = {};
        info.cbSize = sizeof(info);
        // A program that cannot start is only logged: no error box stops the update.
        info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
        info.lpVerb = isAdmin ? nullptr : L"runas";
        info.lpFile = path.c_str();
        info.lpParameters = parameters.c_str();
        info.nShow = 0;
        // A start without a process handle is logged as a failure. The handle is closed at once,
        // so the loop does not wait for one program to end before starting the next.
        bool ok = ShellExecuteExW(&info) && info.hProcess;
        if (info.hProcess)
            CloseHandle(info.hProcess);
        Log(ok ? L"   .. ok" : L"   .. fail");
    }
    Log(L"");
    Log(L"---------------------------------");
}
