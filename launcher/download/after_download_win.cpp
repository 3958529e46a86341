// After the download: extra applications, the temporary folder, the build's actions and the
// launch or final page; the self-update through "Launcher.tmp.exe /restart".
#include "foundation/file_system_win.h"
#include "foundation/log_writer.h"
#include "foundation/path_rules.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "launcher/download/download_rules.h"
#include "launcher/download/self_update_rules.h"
#include "launcher/download/signer_check_win.h"
#include "launcher/logic/logic.h"
#include "launcher/messages/message_rules.h"
#include "launcher/pages/wizard_pages.h"
#include "launcher/pages/control_ids.h"
#include "update/actions/actions_applier_win.h"
#include "update/data/image_crc.h"
#include "update/data/text_convert.h"

namespace {

const int kCannotReplaceString = 94;
const int kLeftoverDeleteAttempts = 40;

// Sharing is limited to reading, so the open fails while another process holds the file for
// writing. On failure bytes may already be resized or partly filled, so the caller must go by the
// result.
bool ReadWholeFile(const std::wstring& path, std::string& bytes)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // Files of 256 MiB (268435456 bytes) or more are refused, which also keeps the size within the
    // DWORD that ReadFile takes.
    bool ok = GetFileSizeEx(file, &size) && size.QuadPart >= 0 && size.QuadPart < (256 << 20);
    if (ok) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD read = 0;
        // An empty file counts as read without calling ReadFile. A short read is a failure.
        ok = bytes.empty() ||
             (ReadFile(file, &bytes[0], static_cast<DWORD>(bytes.size()), &read, nullptr) &&
              read == bytes.size());
    }
    CloseHandle(file);
    return ok;
}

bool StartProgram(const std::wstring& program, const std::wstring& commandLine)
{
    // CreateProcessW may modify the command line buffer, so it gets a writable copy.
    std::wstring line = commandLine;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    // Closing the handles does not end the new process; it runs on and nothing here waits for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace

// Runs once the needed files are in place, and directly from processStartDownload when there was
// nothing to fetch. A tray run and a download-only run leave early; the other modes save the
// description, apply the actions and then finish, launch or show the last page.
void CLogic::processAfterDownload()
{
    Log(L"processAfterDownload();");
    // A tray run leaves an empty marker file in the install folder and asks its window to exit,
    // without unpacking or applying actions. A later run that gets past the early exits deletes
    // the marker.
    if (m_bTray) {
        HANDLE marker =
            CreateFileW(StateFilePath(m_strInstallFolder, StateFile::kSilentDownload).c_str(),
                        GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (marker != INVALID_HANDLE_VALUE)
            CloseHandle(marker);
        PostToOwnWindow(eWindowsMessage_ExitRequest, 2, 0);
        return;
    }
    // The verified set is rebuilt before the external applications start. SaveAppList(false) is
    // the counterpart of the SaveAppList(true) call in processStartDownload.
    if (!m_bFast && m_runMode != rmDownload) {
        CollectVerifiedFiles();
        RunExternalApps();
        m_checker.SaveAppList(false);
    }
    Log(L"Remove tmp directory");
    RemoveWorkFolder(GetTmpFolder());
    if (m_runMode == rmDownload) {
        CompleteClientTask();
        return;
    }
    DeleteFileW(StateFilePath(m_strInstallFolder, StateFile::kSilentDownload).c_str());
    // HandOverComplete withdraws the saved description before build files change, so it is written
    // again here, once the files are in place and before the actions run.
    SaveUpdateXml();
    const bool needExit = ApplyActions();
    if (needExit) {
        Finish();
    } else if (m_bFast) {
        Log(L"Fast update finished .. OK");
        Finish();
    } else if (m_runMode == rmUpdate || m_bNewLauncherReady || m_bSinglePageMode) {
        // The launch is skipped when the client started this run without the critical flag. With
        // both flags set, or with neither, the launch button is pressed from code.
        if (!(m_bRunByClient && !m_bRunByClientCritical))
            OnBtnClicked(kLaunchButton);
    } else {
        ShowStep(4);
    }
}

// The files of the build known whole in this run: those the check found matching their listing,
// and the listed ones the unpacker wrote from packages whose download was checked.
void CLogic::CollectVerifiedFiles()
{
    // Replaces the set of any earlier run instead of adding to it.
    m_verifiedFiles = m_checker.WholeFiles();
    const FileMap& listed = m_checker.Description().files;
    for (const std::u16string& name : m_unpacker.WholeFiles()) {
        // The listing is searched by the lowered name, and the same form is stored. Unpacked files
        // that the description does not list are left out.
        std::u16string key = LowerAsciiLetters(name);
        if (listed.count(key))
            m_verifiedFiles.insert(key);
    }
}

bool CLogic::ApplyActions()
{
    CActionsApplier applier;
    applier.SetInstallFolder(m_strInstallFolder);
    applier.SetClientProgram(ClientProgramName());
    applier.SetLog([this](const std::wstring& line) { Log(L"  " + line); });
    Log(L"Apply actions (sed.exe)");
    bool needExit = false;
    const tinyxml2::XMLElement* root = m_pUpdateDoc ? m_pUpdateDoc->RootElement() : nullptr;
    // A drive root such as "C:\" has three characters, so the length test keeps the actions from
    // running on a whole drive. Without a document or a root element there is nothing to apply.
    if (root && m_strInstallFolder.size() > 3) {
        // The long-name step goes first because it can demand an exit, and then renaming, string
        // changes and the version record are all skipped.
        applier.ApplySetLongName(root, needExit, m_bGuest);
        if (!needExit) {
            applier.ApplyRename(root);
            applier.ApplySetStr(root);
            applier.RecordClientVersion();
        }
    }
    // Outside the condition, so the extracted tool is removed even when no action ran.
    applier.DeleteExtractedSed();
    if (needExit)
        Log(L"ApplyActions() - need exit");
    return needExit;
}

// The new image on disk against the build description (size and image CRC) and, where the
// running launcher is signed, against its signer.
bool CLogic::IsStartableLauncherImage(const std::wstring& path)
{
    std::string image;
    const bool readable = ReadWholeFile(path, image);
    uint32_t crc = 0;
    // The checksum counts as known when the file was read and GetLauncherImageCrc returned 0.
    // Otherwise crc has no meaning and crcKnown tells the check so.
    const bool crcKnown =
        readable &&
        GetLauncherImageCrc(reinterpret_cast<const uint8_t*>(image.data()), image.size(), crc) == 0;
    LauncherImageCheck check = CheckLauncherImage(crcKnown, static_cast<int64_t>(image.size()), crc,
                                                  m_launcherSize, m_bLauncherHasCrc, m_launcherCrc);
    LogUtf8(LauncherImageCheckText(check));
    if (!IsUsableLauncherImage(check))
        return false;
    SignerCheck signer = CompareSigners(GetModuleFilePath(), path);
    LogUtf8(SignerCheckText(signer));
    // An unsigned running launcher offers no signer to compare with, so the size and checksum test
    // alone decides. A signed one requires the same signer.
    return signer == SignerCheck::kRunningUnsigned || signer == SignerCheck::kSameSigner;
}

void CLogic::RestartLauncher(const std::wstring& file)
{
    const std::wstring program = m_strInstallFolder + L"\\" + file;
    const std::wstring line =
        Wide(RestartCommandLine(Utf16(m_strInstallFolder), Utf16(file), m_bFast, m_bAutomatic));
    Log(L"Create process " + file + L" from " + GetFileNamePart(GetModuleFilePath()));
    // A downloaded launcher image is checked before it runs; the installed one is not new.
    const bool downloaded = lstrcmpiW(file.c_str(), Wide(kTmpLauncherFileName).c_str()) == 0;
    // The order of the tests matters: the path must be quotable and a downloaded image must pass
    // its check before any process is created. If one step fails, this launcher stays open and
    // shows the message.
    if (IsQuotablePath(Utf16(program)) && (!downloaded || IsStartableLauncherImage(program)) &&
        StartProgram(program, line)) {
        Log(L"Process started succesful");
        Finish();
        return;
    }
    ShowMessageString(kCannotReplaceString, msFatal, mbOk, false);
}

// Plays one of two roles, chosen by the name of the running file. The temporary copy overwrites
// the installed launcher, starts it and returns false, even on success; the ordinary launcher
// clears away a leftover copy and returns true.
bool CLogic::replaceLoader()
{
    Log(L"replaceLoader()");
    const std::wstring self = GetModuleFilePath();
    const std::wstring folder = GetModuleDirectory();
    Log(L"Install Folder  " + folder);
    if (IsRunningAs(Utf16(self), kTmpLauncherFileName)) {
        Log(L"Runned temp copy of launcher");
        ShowProgressPage(1);
        // Paints the window at once, because the copy loop below can block this thread in Sleep.
        if (DialogWindow())
            UpdateWindow(DialogWindow());
        const std::wstring target = folder + L"\\" + LauncherFileName();
        Log(L"Copy " + Wide(kTmpLauncherFileName) + L" to " + LauncherFileName());
        bool copied = false;
        // The launcher being replaced may still be running and holding its file, so a failed copy
        // is repeated. The last attempt is not followed by a wait.
        for (int attempt = 1; attempt <= kReplaceCopyAttempts; ++attempt) {
            if (CopyFileW(self.c_str(), target.c_str(), FALSE)) {
                copied = true;
                break;
            }
            if (attempt == kReplaceCopyAttempts)
                break;
            Log(L" .. copy failed, waiting 0.25 second and try again");
            Sleep(kReplaceCopyWaitMs);
        }
        if (!copied) {
            Log(L"Copy failed, exit");
            ShowMessageString(kCannotReplaceString, msFatal, mbOk, false);
            return false;
        }
        Log(L"Create process " + LauncherFileName() + L" from " + Wide(kTmpLauncherFileName));
        if (IsQuotablePath(Utf16(target)) &&
            StartProgram(target, Wide(ReplacedLauncherCommandLine(Utf16(target), m_bFast)))) {
            Log(L"Process started succesful");
            Finish();
        } else {
            ShowMessageString(kCannotReplaceString, msFatal, mbOk, false);
        }
        return false;
    }
    const std::wstring leftover = folder + L"\\" + Wide(kTmpLauncherFileName);
    // Opened just to learn whether a leftover exists. The handle must be closed before the
    // deletion: it does not share delete access, so DeleteFileW would fail while it is open.
    HANDLE probe = CreateFileW(leftover.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        Log(L"delete Launcher.tmp.exe");
        // The copy that started this program may still be ending.
        for (int attempt = 0; attempt < kLeftoverDeleteAttempts; ++attempt) {
            // A file that is already gone also ends the loop. If all attempts fail the start-up
            // still goes on, since the result stays true.
            if (DeleteFileW(leftover.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
                break;
            Sleep(kReplaceCopyWaitMs);
        }
    }
    return true;
}
