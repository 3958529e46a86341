// The launcher's half of the link with the elevated assistant: unpacking it into a folder of
// this run, the pipe, the start, the command record, cancel, and the assistant's end. A result
// counts only when the assistant's process has ended with it as its exit code: window messages
// carry no sender, so a message only tells the controller to look.
#define _CRT_RAND_S
#include <stdlib.h>

#include <windows.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include "foundation/file_system_win.h"
#include "foundation/named_pipe_win.h"
#include "foundation/path_rules.h"
#include "foundation/shortcuts_win.h"
#include "foundation/system_random_win.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "foundation/xml_query.h"
#include "launcher/assistant_link/assistant_link_rules.h"
#include "launcher/assistant_link/process_watch_win.h"
#include "launcher/assistant_link/user_name_win.h"
#include "launcher/first_downloads/first_downloads.h"
#include "launcher/logic/logic.h"
#include "launcher/messages/message_rules.h"
#include "launcher/pages/control_ids.h"
#include "launcher/pages/wizard_pages.h"
#include "update/actions/actions_applier_win.h"

namespace {

uint64_t RandomValue()
{
    unsigned int high = 0, low = 0;
    if (rand_s(&high) != 0 || rand_s(&low) != 0) {
        LARGE_INTEGER counter = {};
        QueryPerformanceCounter(&counter);
        return static_cast<uint64_t>(counter.QuadPart) ^ GetCurrentProcessId();
    }
    return (static_cast<uint64_t>(high) << 32) | low;
}

// A new folder under parent that only the user, SYSTEM and Administrators can open. A name that
// exists already is never reused: whoever made it could have put files into it.
bool CreatePrivateFolder(const std::wstring& parent, std::wstring& folder)
{
    std::wstring sddl = PipeSecurityText();
    if (sddl.empty() || parent.empty())
        return false;
    // The same accounts, inherited by the files inside.
    size_t at = 0;
    while ((at = sddl.find(L"(A;;", at)) != std::wstring::npos) {
        sddl.replace(at, 4, L"(A;OICI;");
        at += 8;
    }
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof(attributes), descriptor, FALSE};
    std::wstring base = parent;
    if (base.back() != L'\\')
        base += L'\\';
    bool created = false;
    for (int attempt = 0; attempt < 16 && !created; ++attempt) {
        std::wstring candidate = base + Wide(AssistantRunFolderName(RandomValue()));
        if (CreateDirectoryW(candidate.c_str(), &attributes)) {
            folder = candidate;
            created = true;
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    LocalFree(descriptor);
    return created;
}

VOID CALLBACK OnAssistantProcessEnded(PVOID window, BOOLEAN)
{
    PostMessageW(static_cast<HWND>(window), eWindowsMessage_AssistantEnded, 0, 0);
}

// How long the launcher, its window gone, waits for an assistant that still ran at the finish.
const DWORD kAssistantEndWaitMs = 10000;

const char* const kUninstallLinkPaths[3] = {"uninstall/@HelpLink", "uninstall/@URLInfoAbout",
                                            "uninstall/@URLUpdateInfo"};

std::wstring FlagText(uint8_t flag)
{
    return flag ? L"true" : L"false";
}

} // namespace

bool CLogic::MakeAssistantFolder()
{
    if (!m_strAssistantExe.empty())
        return true;
    std::wstring folder;
    if (!CreatePrivateFolder(GetTempDirectory(), folder))
        return false;
    m_strAssistantFolder = folder;
    m_strAssistantExe = folder + L"\\Kelvash.exe";
    return true;
}

std::wstring CLogic::OsUpdatePackagePath() const
{
    return m_strAssistantFolder + L"\\" + kOsUpdatePackageName;
}

bool CLogic::UnpackAssistant()
{
    Log(L"Unpacking Kelvash to temp .. ", false);
    if (!MakeAssistantFolder()) {
        Log(L"Fail (no folder for this run)");
        return false;
    }
    bool extracted = ExtractResourceFile("Kelvash.exe", m_strAssistantExe, L"KELVASH", 132);
    Log(extracted ? L"OK" : L"Fail");
    return extracted;
}

bool CLogic::RunAssistant(int command)
{
    m_assistantCommand = command;
    // A new command starts a new process; the previous one is no longer listened to.
    ForgetAssistantProcess();
    m_bAssistantRunPending = false;
    m_bAssistantConnected = false;
    m_assistantClaims.clear();
    m_assistantInitError = 0;
    if (!UnpackAssistant())
        return AssistantStartFailed();

    ShowAssistantProgress(command);

    bool isMember = false;
    bool admin = IsUserAdmin(isMember) && isMember;
    HWND window = DialogWindow();
    wchar_t parameters[32];
    swprintf(parameters, 32, L"%d", static_cast<int>(reinterpret_cast<intptr_t>(window)));

    // The pipe's name follows the program's file name. A name that another process holds
    // already is refused and the program takes a new name of 128 random bits, as two launchers
    // may run at once and another user may hold names to block this one.
    bool created = false;
    for (int attempt = 0; attempt < 4 && !created; ++attempt) {
        if (attempt > 0 && !RenameUnpackedAssistant())
            break;
        std::wstring pipeName = Wide(AssistantPipeName(Utf16(m_strAssistantExe)));
        Log(L"Pipe name: " + pipeName, false);
        created = m_assistantPipe.Create(pipeName);
        if (!created)
            Log(L" create .. Fail (error " + std::to_wstring(GetLastError()) +
                L"; the name belongs to another process)");
    }
    if (!created)
        return AssistantStartFailed();
    Log(L" create .. OK");

    Log(L"Run Kelvash .. ", false);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = admin ? nullptr : L"runas";
    info.lpFile = m_strAssistantExe.c_str();
    info.lpParameters = parameters;
    info.lpDirectory = m_strAssistantFolder.c_str();
    info.nShow = SW_HIDE;
    bool started = ShellExecuteExW(&info) && info.hProcess;
    if (window)
        InvalidateRect(window, nullptr, TRUE);
    Log(started ? L"OK" : L"Fail");
    Log(L"");
    if (!started) {
        m_assistantPipe.Close();
        return AssistantStartFailed();
    }
    // The handle stays: it tells which process may connect and when the assistant has ended.
    m_hAssistantProcess = info.hProcess;
    m_assistantProcessId = GetProcessId(info.hProcess);
    m_bAssistantRunPending = true;
    if (!WatchProcessEnd(&m_hAssistantWait, m_hAssistantProcess, &OnAssistantProcessEnded,
                         window)) {
        m_hAssistantWait = nullptr;
        // The window looks at the process instead; its result is acted on all the same.
        Log(L"Kelvash: its end cannot be waited for (error " + std::to_wstring(GetLastError()) +
            L"), looking at it every " + std::to_wstring(kAssistantWatchPeriodMs) + L" ms");
        if (!window || !SetTimer(window, kAssistantWatchTimer, kAssistantWatchPeriodMs, nullptr)) {
            Log(L"Kelvash: its end cannot be watched");
            CancelAssistant();
            return AssistantStartFailed();
        }
    }
    return true;
}

bool CLogic::OnAssistantWatchTimer()
{
    CheckAssistantEnded();
    if (!m_hAssistantProcess && DialogWindow())
        KillTimer(DialogWindow(), kAssistantWatchTimer);
    return true;
}

bool CLogic::RenameUnpackedAssistant()
{
    uint8_t random[kAssistantNameRandomBytes];
    if (!SystemRandomBytes(random, sizeof random)) {
        Log(L"Kelvash: no random name from the system");
        return false;
    }
    std::wstring renamed = m_strAssistantFolder + L"\\" + Wide(AssistantProgramName(random));
    if (!MoveFileW(m_strAssistantExe.c_str(), renamed.c_str()))
        return false;
    m_strAssistantExe = renamed;
    return true;
}

bool CLogic::AssistantStartFailed()
{
    ShowMessageString(106, msAssistantFailed, mbRetryCancel, false);
    return false;
}

void CLogic::ShowAssistantProgress(int command)
{
    SetControlTextParts(kAssistantHeadline, TextPart::LangString(AssistantProgressString(command)));
    m_page = m_bSinglePageMode ? ssMain : wsAssistant;
    // The single-page skin's main page shows the uninstall's progress without its install choices.
    if (m_bSinglePageMode && command == eLauncherCmd_Uninstall)
        DisableInstallControls();
    ShowStep(m_page);
    UpdateAssistantProgress(0);
}

bool CLogic::FillDataForAssistant()
{
    Log(L"FillDataForAssistant()", false);
    std::wstring user;
    if (!AssistantUserName(user)) {
        Log(L" - can't get user name");
        return false;
    }
    std::u16string server = StripUrlUserInfo(Utf16(Utf8ToWide(m_urlSelector.SelectedURL())));
    Log(L" username=\"" + user + L"\" serverurl=\"" + Wide(server) + L"\" [", false);

    AssistantRecordSources s;
    s.command = m_assistantCommand;
    s.installFolder = Utf16(m_strInstallFolder);
    s.userName = Utf16(user);
    s.shortName = Utf16(Utf8ToWide(m_strShortName));
    s.fullName = Utf16(Utf8ToWide(m_strFullName));
    s.iconName = IconNameText(m_strIconName, m_strFullName);
    const std::wstring iconName = Wide(s.iconName);
    s.regPath = Utf16(Utf8ToWide(m_strRegPath));
    const tinyxml2::XMLElement* root = m_configDoc.RootElement();
    const tinyxml2::XMLElement* common = root ? root->FirstChildElement("common") : nullptr;
    std::u16string* links[3] = {&s.helpLink, &s.urlInfoAbout, &s.urlUpdateInfo};
    for (int i = 0; i < 3; ++i) {
        const char* value = common ? XmlFindPathAttribute(common, kUninstallLinkPaths[i]) : nullptr;
        *links[i] = UninstallLinkText(value != nullptr, server,
                                      value ? Utf16(Utf8ToWide(value)) : std::u16string());
        Log(L".", false);
    }
    std::wstring desktopLink =
        GetShortcutPath(LauncherPath(), iconName, CSIDL_DESKTOPDIRECTORY, L"");
    s.desktopFolder = Utf16(GetDirectoryPart(desktopLink));
    s.temp = m_assistantCommand == eLauncherCmd_SetLongName
                 ? Utf16(m_strArgument)
                 : Utf16(m_strInstallFolder + L"\\" + ClientProgramName());
    s.launcherName = Utf16(LauncherFileName());
    s.iconPrograms = m_bIconPrograms;
    s.iconProgramsFolder = m_bIconProgramsFolder;
    s.iconStartMenu = m_bIconStartMenu;

    std::vector<IconRecord> changes;
    // The build's shortcut changes exist only once the build description has been checked.
    if (m_bCheckStarted)
        m_checker.GetRemovedApps(changes);
    bool installOrRename = m_runMode == rmInstall || m_runMode == rmSetLongName;
    Log(L"(", false);
    if (installOrRename) {
        for (const AppListRecord& app : m_appList) {
            if (app.Name[0] != 0)
                Log(L".", false);
        }
    }
    Log(L")", false);
    IconRecordSet set = m_runMode == rmInstall       ? IconRecordSet::Install
                        : m_runMode == rmSetLongName ? IconRecordSet::Rename
                                                     : IconRecordSet::BuildChanges;
    m_iconRecords = BuildIconRecords(changes, m_appList, set, s.iconName, s.launcherName);
    // The old applications travel as records now. After a rename the list is gone too: the
    // rename's records make the applications' shortcuts in the new folder, and the first check
    // there finds every application new and makes them once more.
    if (installOrRename && !m_strInstallFolder.empty())
        DeleteFileW((m_strInstallFolder + L"\\applist.dat").c_str());
    Log(L"]", false);
    m_assistantRecord = MakeAssistantRecord(s, static_cast<int32_t>(m_iconRecords.size()));
    Log(L" - success");
    return true;
}

bool CLogic::SendDataToAssistant()
{
    const AssistantCommandRecord& r = m_assistantRecord;
    Log(L"");
    Log(L"--- SendDataToAssistant ---");
    Log(L"");
    struct Field {
        const wchar_t* name;
        std::u16string value;
    };
    const Field fields[] = {
        {L"chInstallFolder", FieldText(r.chInstallFolder)},
        {L"chUserName", FieldText(r.chUserName)},
        {L"chShortName", FieldText(r.chShortName)},
        {L"chFullName", FieldText(r.chFullName)},
        {L"chIconName", FieldText(r.chIconName)},
        {L"chRegPath", FieldText(r.chRegPath)},
        {L"chHelpLink", FieldText(r.chHelpLink)},
        {L"chUrlInfoAbout", FieldText(r.chUrlInfoAbout)},
        {L"chUrlUpdateInfo", FieldText(r.chUrlUpdateInfo)},
        {L"chLnkDesctopIcon", FieldText(r.chLnkDesctopIcon)},
        {L"chLauncherName", FieldText(r.chLauncherName)},
        {L"chTemp", FieldText(r.chTemp)},
    };
    for (const Field& field : fields)
        Log(std::wstring(L"  ") + field.name + L" = " + Wide(field.value));
    Log(L"  bIconPrograms = " + FlagText(r.bIconPrograms));
    Log(L"  bIconProgramsFolder = " + FlagText(r.bIconProgramsFolder));
    Log(L"  bIconStartMenu = " + FlagText(r.bIconStartMenu));

    m_assistantRecord.nCommand = m_assistantCommand;
    bool written = true;
    if (m_assistantPipe.IsOpen()) {
        int32_t command = m_assistantCommand;
        written = m_assistantPipe.Write(&command, sizeof command) &&
                  m_assistantPipe.Write(&m_assistantRecord, sizeof m_assistantRecord);
    }
    Log(L"");
    Log(L"  Icons:");
    for (const IconRecord& icon : m_iconRecords) {
        if (m_assistantPipe.IsOpen())
            written = m_assistantPipe.Write(&icon, sizeof icon) && written;
        Log(L"  ------");
        Log(L"  Name = " + Wide(FieldText(icon.Name)));
        Log(L"  Exec = " + Wide(FieldText(icon.Exec)));
        Log(std::wstring(L"  Action = ") + (icon.Action ? L"Add" : L"Del"));
    }
    // Kelvash reports a short read itself; the line only helps reading the logs.
    if (!written)
        Log(L"  (a write to Kelvash failed)");
    Log(L"");
    Log(L"---------------------------");
    Log(L"");
    return true;
}

void CLogic::SendAssistantCommand()
{
    switch (m_assistantCommand) {
    case eLauncherCmd_InstallKB: {
        int32_t command = eLauncherCmd_InstallKB;
        m_assistantPipe.Write(&command, sizeof command);
        return;
    }
    case eLauncherCmd_SetLongName:
        m_bIconStartMenu = true;
        m_bIconPrograms = true;
        // fall through
    case eLauncherCmd_Install:
    case eLauncherCmd_Uninstall:
    case eLauncherCmd_GetRights:
    case eLauncherCmd_IconUpdate:
    case eLauncherCmd_KillProcess:
        if (FillDataForAssistant()) {
            SendDataToAssistant();
        } else {
            ReleaseAssistant();
            ShowMessageString(108, msFolderProblem, mbOk, true);
        }
        return;
    default:
        ShowMessageString(102, msFatal, mbOk, false);
        return;
    }
}

bool CLogic::CancelAssistant()
{
    if (!m_hAssistantProcess)
        return true;
    Log(L"Send cancel to Kelvash");
    if (m_assistantPipe.IsOpen()) {
        int32_t cancel = eLauncherCmd_Cancel;
        m_assistantPipe.Write(&cancel, sizeof cancel);
    }
    bool ended = WaitForSingleObject(m_hAssistantProcess, 5000) == WAIT_OBJECT_0;
    m_bAssistantConnected = false;
    m_bAssistantRunPending = false;
    // One still at work is kept: its copy can go only once it has ended (see Finish).
    if (ended)
        ForgetAssistantProcess();
    else
        Log(L"Kelvash did not end within 5000 ms");
    return ended;
}

void CLogic::ReleaseAssistant()
{
    // Without a command on its pipe the assistant ends at once; its file is free again then.
    m_assistantPipe.Close();
    if (m_hAssistantProcess && WaitForSingleObject(m_hAssistantProcess, 5000) != WAIT_OBJECT_0)
        Log(L"Kelvash did not end within 5000 ms");
    m_bAssistantConnected = false;
    m_bAssistantRunPending = false;
    ForgetAssistantProcess();
}

void CLogic::ForgetAssistantProcess()
{
    if (DialogWindow())
        KillTimer(DialogWindow(), kAssistantWatchTimer);
    if (m_hAssistantWait) {
        // Waits for a running callback; the callback only posts a message.
        UnregisterWaitEx(m_hAssistantWait, INVALID_HANDLE_VALUE);
        m_hAssistantWait = nullptr;
    }
    if (m_hAssistantProcess) {
        CloseHandle(m_hAssistantProcess);
        m_hAssistantProcess = nullptr;
    }
    m_assistantProcessId = 0;
}

void CLogic::CheckAssistantEnded()
{
    if (!m_bAssistantRunPending || !m_hAssistantProcess ||
        WaitForSingleObject(m_hAssistantProcess, 0) != WAIT_OBJECT_0)
        return;
    DWORD exitCode = kAssistantExitNoResult;
    if (!GetExitCodeProcess(m_hAssistantProcess, &exitCode))
        exitCode = kAssistantExitNoResult;
    AssistantEndVerdict verdict =
        DecideAssistantEnd(m_bAssistantConnected, m_assistantClaims, exitCode);
    m_assistantClaims.clear();
    m_bAssistantRunPending = false;
    m_bAssistantConnected = false;
    ForgetAssistantProcess();
    m_assistantPipe.Close();
    for (int32_t claim : verdict.refusedClaims)
        Log(L"OnUserMessage: eWindowsMessage_KelvashWorkResult refused (result " +
            std::to_wstring(claim) + L" is not the one Kelvash ended with)");
    if (verdict.notAdmin) {
        ShowMessageString(107, msAssistantFailed, mbRetryCancel, false);
        return;
    }
    if (!verdict.connected) {
        Log(L"OnUserMessage: eWindowsMessage_KelvashInitResult", false);
        Log(L"::eLauncherCmd_Init", false);
        LogUtf8(AssistantResultLogText(CntOpenPipe, m_assistantInitError));
        ShowMessageString(102, msFatal, mbOk, false);
        return;
    }
    if (!verdict.reported)
        Log(L"Kelvash ended without reporting its result");
    Log(L"OnUserMessage: eWindowsMessage_KelvashWorkResult", false);
    ReactToAssistantResult(m_assistantCommand, verdict.result);
}

void CLogic::DeleteUnpackedAssistant()
{
    if (m_strAssistantExe.empty())
        return;
    Log(L"Deleting Kelvash from temp");
    const std::wstring base = m_strAssistantExe.substr(0, m_strAssistantExe.rfind(L'.'));
    const std::wstring files[] = {m_strAssistantExe, m_strAssistantExe + L".log", base + L".tmp",
                                  base + L".exe", base + L".log",
                                  // left when the update was not installed
                                  OsUpdatePackagePath()};
    for (const std::wstring& file : files)
        DeleteFileW(file.c_str());
    // The system may let go of the program's file a moment after its process has ended; a copy
    // that still runs keeps its folder until DeleteAssistantAfterItsEnd.
    const bool running = m_hAssistantProcess != nullptr;
    for (int attempt = 0; attempt < 20 && !m_strAssistantFolder.empty(); ++attempt) {
        if (RemoveDirectoryW(m_strAssistantFolder.c_str()) ||
            GetLastError() != ERROR_DIR_NOT_EMPTY || running)
            break;
        Sleep(50);
        DeleteFileW(m_strAssistantExe.c_str());
    }
}

void CLogic::DeleteAssistantAfterItsEnd()
{
    if (!m_hAssistantProcess)
        return;
    // Without a command on its pipe a waiting assistant ends; one at work ends when its work does.
    m_assistantPipe.Close();
    if (WaitForSingleObject(m_hAssistantProcess, kAssistantEndWaitMs) != WAIT_OBJECT_0) {
        Log(L"Kelvash still runs; its copy in temp stays");
        ForgetAssistantProcess();
        return;
    }
    ForgetAssistantProcess();
    DeleteUnpackedAssistant();
}
