/*
 * Carries out the SETLONGNAME, RENAME and SETSTR actions of a build description against the
 * install folder. Each kind follows the same path: read the records, reload the change list, skip
 * what IsApplicable rejects, then act. RENAME and SETSTR record the id afterwards in m_changes and
 * on disk; SETLONGNAME passes its id on the command line of a temporary copy of the running
 * program, which does the rename. The install folder has to be set first, since the change list,
 * the sed.exe working folder and the confined paths are built on it. sed.exe is extracted on first
 * need and reused until DeleteExtractedSed.
 */
#include "update/actions/actions_applier_win.h"

#include <shellapi.h>

#include "update/actions/action_list.h"
#include "update/actions/changes_data.h"
#include "update/actions/command_line.h"
#include "update/actions/confined_path.h"
#include "update/actions/confined_path_win.h"
#include "foundation/file_system_win.h"
#include "foundation/path_rules.h"
#include "foundation/scoped_handle_win.h"
#include "foundation/system_win.h"
#include "foundation/text_convert_win.h"
#include "foundation/wide_text_win.h"
#include "update/data/local_file.h"

namespace {

const DWORD kSedTimeoutMs = 10000;

std::string Narrow(const std::wstring& ascii)
{
    return WideToUtf8(ascii);
}

std::wstring Lower(std::wstring text)
{
    if (!text.empty())
        CharLowerBuffW(&text[0], DWORD(text.size()));
    return text;
}

} // namespace

bool StartDetachedProcess(const std::wstring& program, const std::wstring& commandLine,
                          const std::wstring& currentFolder)
{
    // CreateProcessW may write into its command line buffer, so it gets a writable, terminated
    // copy instead of the caller's string.
    std::vector<wchar_t> line(commandLine.begin(), commandLine.end());
    line.push_back(L'\0');
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        currentFolder.c_str(), &startup, &process))
        return false;
    // Closing the handles does not end the process; it only gives up the means to wait for it.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

CActionsApplier::~CActionsApplier()
{
    DeleteExtractedSed();
}

// Fills m_changes from disk. OPEN_ALWAYS creates an empty file on the first run, and share mode 0
// keeps others from opening it during the read. A file that cannot be opened, is empty or has 64
// MB (67108864 bytes) or more is passed to DecodeChanges as zero bytes.
void CActionsApplier::LoadChanges()
{
    m_changes.clear();
    CScopedHandle file(CreateFileW(ChangesPath().c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
    std::vector<uint8_t> bytes;
    if (file.Get() != INVALID_HANDLE_VALUE) {
        LARGE_INTEGER size = {};
        if (GetFileSizeEx(file.Get(), &size) && size.QuadPart > 0 && size.QuadPart < (64 << 20)) {
            bytes.resize(size_t(size.QuadPart));
            DWORD got = 0;
            if (!ReadFile(file.Get(), bytes.data(), DWORD(bytes.size()), &got, nullptr))
                got = 0;
            // Cuts the buffer to what was really read, so that a short read does not pass trailing
            // zeros to the decoder.
            bytes.resize(got);
        }
    }
    m_changes = DecodeChanges(bytes.data(), bytes.size());
}

void CActionsApplier::SaveChanges()
{
    // Replaced whole, never rewritten in place: a torn list would apply actions again.
    const std::vector<uint8_t> bytes = EncodeChanges(m_changes);
    ReplaceLocalFile(Utf16(ChangesPath()), bytes.data(), bytes.size());
}

// Judges against m_changes as it stands in memory, so LoadChanges has to come first.
bool CActionsApplier::IsApplicable(uint32_t id, const std::wstring& verStart,
                                   const std::wstring& verEnd)
{
    return IsActionApplicable(m_changes, id, Narrow(verStart), Narrow(verEnd));
}

// The file is written only when RecordActionId reports true.
void CActionsApplier::AddChange(uint32_t id)
{
    if (RecordActionId(m_changes, id))
        SaveChanges();
}

void CActionsApplier::RecordClientVersion()
{
    // Loaded first because SaveChanges writes the whole list: saving from a stale m_changes would
    // drop ids already on disk.
    LoadChanges();
    const std::wstring program = m_installFolder + L"\\" + m_clientProgram;
    if (m_clientProgram.empty() || !FileExists(program))
        return;
    StoreClientVersion(m_changes, GetModuleVersionString(program));
    SaveChanges();
}

bool CActionsApplier::ReadSetLongName(const tinyxml2::XMLElement* root, SetLongNameInfo& info)
{
    return ::ReadSetLongName(root, info);
}

bool CActionsApplier::StartProcess(const std::wstring& program, const std::wstring& commandLine,
                                   const std::wstring& currentFolder)
{
    return StartDetachedProcess(program, commandLine, currentFolder);
}

// Prepares the rename of the install folder and leaves it to a copy of the program. needExit is
// only ever set to true here and is also the return value, so it should come in as false. The id
// is not recorded here but handed over in the arguments.
bool CActionsApplier::ApplySetLongName(const tinyxml2::XMLElement* root, bool& needExit, bool guest)
{
    SetLongNameInfo info;
    // "C:\" has three characters, so a length under 4 rules out a bare drive root.
    if (m_installFolder.size() < 4 || !ReadSetLongName(root, info))
        return false;
    LoadChanges();
    if (!IsApplicable(info.id, Wide(info.verStart), Wide(info.verEnd)))
        return false;

    // "C:\Games\Foo Online\" is trimmed to "C:\Games\Foo Online", then split into parent
    // "C:\Games\" and name "Foo Online". Trimming stops at three characters to keep the backslash
    // of a drive root.
    std::wstring folder = m_installFolder;
    while (folder.size() > 3 && folder.back() == L'\\')
        folder.pop_back();
    const size_t sep = folder.find_last_of(L'\\');
    if (sep == std::wstring::npos)
        return false;
    const std::wstring parent = folder.substr(0, sep + 1);
    const std::wstring name = folder.substr(sep + 1);
    const std::wstring oldLong = Utf8ToWide(info.oldlongname);
    // A guest needs the whole name to match. With oldlongname "Foo Online", a folder "Foo Online
    // 2" is refused for a guest, but otherwise goes on to the replacement below.
    if (guest && Lower(name) != Lower(oldLong))
        return false;

    // Replace the first occurrence found without letter case; the rest keeps its case.
    std::u16string replaced;
    if (!ReplaceLongName(Utf16(name), Utf16(oldLong), Utf16(Utf8ToWide(info.newlongname)),
                         replaced))
        return false;
    const std::wstring newName = Wide(replaced);
    // The new folder must be a sibling, and the names handed on single components: the elevated
    // rename acts on them.
    const std::wstring shortName = Utf8ToWide(info.oldshortname);
    const std::wstring iconName = Utf8ToWide(info.oldiconname);
    const std::wstring regPath = Utf8ToWide(info.oldregpath);
    if (!IsSinglePathComponent(Utf16(newName)) || !IsSinglePathComponent(Utf16(shortName)) ||
        !IsSinglePathComponent(Utf16(Utf8ToWide(info.newshortname))) ||
        (!iconName.empty() && !IsSinglePathComponent(Utf16(iconName))) ||
        (!regPath.empty() && !IsConfinedRelativePath(Utf16(regPath), false)))
        return false;

    SetLongNameArguments args;
    args.folder = Utf16(folder);
    args.newFolder = Utf16(parent + newName);
    args.oldShortName = Utf16(shortName);
    args.oldLongName = Utf16(oldLong);
    args.oldRegPath = Utf16(regPath);
    args.oldIconName = Utf16(iconName);
    args.id = info.id;
    const std::wstring copy = MakeRenamingCopy();
    if (copy.empty())
        return false;
    std::u16string commandLine;
    if (!BuildSetLongNameCommandLine(Utf16(copy), args, commandLine))
        return false;
    // The copy starts in the temporary folder because Windows will not rename a folder that is a
    // running process's current directory.
    if (StartProcess(copy, Wide(commandLine), GetTempDirectory()))
        needExit = true;
    return needExit;
}

bool CActionsApplier::ApplyRename(const tinyxml2::XMLElement* root)
{
    const tinyxml2::XMLElement* actions = FindActions(root);
    if (!actions)
        return false;
    for (const RenameAction& action : ReadRenameActions(actions)) {
        // Reloaded for each action, so the test sees the ids recorded by earlier turns of this
        // loop.
        LoadChanges();
        if (!IsApplicable(action.id, Utf8ToWide(action.verStart), Utf8ToWide(action.verEnd)))
            continue;
        const std::wstring name = Utf8ToWide(action.name);
        const std::wstring toname = Utf8ToWide(action.toname);
        // A trailing backslash marks a folder: "data\old\" is a folder, "data\old" a file. back()
        // needs a non-empty name, which ReadRenameActions ensures.
        const bool folder = name.back() == L'\\';
        std::wstring source, target;
        // A name that would leave the install folder is not acted on, and recorded like any
        // failed operation so that it is not tried again.
        const bool safe =
            m_installFolder.size() >= 4 &&
            MakeConfinedPath(m_installFolder, Utf16(name), true, source) &&
            (toname.empty() || MakeConfinedPath(m_installFolder, Utf16(toname), false, target));
        if (safe && folder) {
            if (toname.empty())
                RemoveDirectoryTree(source);
        } else if (safe && toname.empty()) {
            DeleteFileForce(source);
        } else if (safe && Lower(name) != Lower(toname) && FileExists(source)) {
            // Names differing only in letter case never get here: on Windows both would normally
            // mean the same file, and deleting the target would delete the source.
            std::wstring targetFolder = GetDirectoryPart(target);
            CreateDirectoryPath(targetFolder);
            // The copy below refuses to overwrite (TRUE), so an existing target has to go first.
            // The source is deleted only once the copy has succeeded.
            DeleteFileForce(target);
            if (CopyFileW(source.c_str(), target.c_str(), TRUE))
                DeleteFileForce(source);
        }
        AddChange(action.id);
    }
    // True even when no action applied or an operation failed; false means only that there is no
    // ACTIONS element.
    return true;
}

bool CActionsApplier::ApplySetStr(const tinyxml2::XMLElement* root)
{
    const tinyxml2::XMLElement* actions = FindActions(root);
    if (!actions)
        return false;
    for (const SetStrAction& action : ReadSetStrActions(actions)) {
        LoadChanges();
        if (!IsApplicable(action.id, Utf8ToWide(action.verStart), Utf8ToWide(action.verEnd)))
            continue;
        DWORD exitCode = 0;
        // sed.exe is extracted inside this call, so a pass without applicable actions never
        // unpacks it.
        const SedOutcome outcome = RunSedCommand(action.cmd, exitCode);
        // Without sed.exe nothing ran: the actions stay for the next pass. Once sed.exe was
        // there the action counts as applied whatever its result, so one failing edit never
        // blocks the ones after it.
        if (outcome == SedOutcome::NotPrepared) {
            Log(L"SETSTR: sed.exe could not be prepared");
            return false;
        }
        LogSedOutcome(action.id, outcome, exitCode);
        // Recorded after sed.exe ran, as every action is: a run ended in between edits again
        // next time. A substitution written for the old text finds nothing left to change,
        // whereas an edit recorded before it ran and then lost would never be made nor noticed.
        AddChange(action.id);
    }
    return true;
}

void CActionsApplier::LogSedOutcome(uint32_t id, SedOutcome outcome, DWORD exitCode) const
{
    // The longest line, a ten-digit id with a ten-digit exit code, takes 47 characters and fits
    // easily. Check this when changing the texts, as wsprintfW is not told the buffer size.
    wchar_t line[128];
    switch (outcome) {
    case SedOutcome::NotStarted:
        wsprintfW(line, L"SETSTR %lu: sed.exe did not start", static_cast<unsigned long>(id));
        break;
    case SedOutcome::TimedOut:
        wsprintfW(line, L"SETSTR %lu: sed.exe did not end in time", static_cast<unsigned long>(id));
        break;
    default:
        wsprintfW(line, L"SETSTR %lu: sed.exe exit code %lu", static_cast<unsigned long>(id),
                  static_cast<unsigned long>(exitCode));
        break;
    }
    Log(line);
}

void CActionsApplier::Log(const std::wstring& line) const
{
    // Calling an empty std::function throws, and SetLog may never have been called.
    if (m_log)
        m_log(line);
}

bool CActionsApplier::PrepareSed()
{
    // m_sedPath is set only after a complete extraction, so a non-empty path means sed.exe is
    // ready and later commands share it.
    if (!m_sedPath.empty())
        return true;
    // A folder made for this run: nothing planted beside sed.exe (a DLL it would load, or a
    // sed.exe of someone else's) can be there.
    m_sedFolder = CreatePrivateTempFolder(L"sed");
    if (m_sedFolder.empty())
        return false;
    const std::wstring path = m_sedFolder + L"\\sed.exe";
    if (!ExtractResourceFile("sed.exe", path, L"SED", 131)) {
        // The file goes first because RemoveDirectoryW removes only empty folders. With
        // m_sedFolder cleared, the next call starts over in a new folder.
        DeleteFileForce(path);
        RemoveDirectoryW(m_sedFolder.c_str());
        m_sedFolder.clear();
        return false;
    }
    m_sedPath = path;
    return true;
}

CActionsApplier::SedOutcome CActionsApplier::RunSedCommand(const std::string& command,
                                                           DWORD& exitCode)
{
    exitCode = 0;
    if (!PrepareSed())
        return SedOutcome::NotPrepared;
    const std::wstring parameters = Utf8ToWide(command);
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // NOCLOSEPROCESS supplies the process handle needed for the wait, NOASYNC completes the launch
    // before the call returns, and NO_UI keeps error boxes from appearing.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpFile = m_sedPath.c_str();
    info.lpParameters = parameters.c_str();
    // Relative file names in the command resolve against the install folder.
    info.lpDirectory = m_installFolder.c_str();
    info.nShow = SW_HIDE;
    // The call can succeed without giving a process handle. There is then nothing to wait for, so
    // it counts as not started.
    if (!ShellExecuteExW(&info) || !info.hProcess)
        return SedOutcome::NotStarted;
    CScopedHandle process(info.hProcess);
    if (WaitForSingleObject(process.Get(), kSedTimeoutMs) != WAIT_OBJECT_0) {
        // Ended so that a hung sed.exe does not keep running beside the next actions. exitCode
        // stays 0 here, so callers have to go by the outcome.
        TerminateProcess(process.Get(), 1);
        return SedOutcome::TimedOut;
    }
    if (!GetExitCodeProcess(process.Get(), &exitCode))
        return SedOutcome::Failed;
    return exitCode == 0 ? SedOutcome::Succeeded : SedOutcome::Failed;
}

bool CActionsApplier::RunSed(const std::string& command)
{
    DWORD exitCode = 0;
    return RunSedCommand(command, exitCode) == SedOutcome::Succeeded;
}

// Deletes the file before its folder, which must be empty to be removed. Clearing both paths makes
// a repeated call, such as the one from the destructor, do nothing, and lets a later command
// extract sed.exe again.
void CActionsApplier::DeleteExtractedSed()
{
    if (!m_sedPath.empty())
        DeleteFileForce(m_sedPath);
    if (!m_sedFolder.empty())
        RemoveDirectoryW(m_sedFolder.c_str());
    m_sedPath.clear();
    m_sedFolder.clear();
}

std::wstring MakeRenamingCopy()
{
    const std::wstring temp = GetTempDirectory();
    wchar_t name[MAX_PATH + 1] = {};
    // With 0 as the number, GetTempFileNameW also creates an empty file to reserve the name. That
    // file and the .exe made from its name are two files, so each gets its own deletion at reboot.
    if (temp.empty() || !GetTempFileNameW(temp.c_str(), L"RNM", 0, name))
        return std::wstring();
    std::wstring path = name;
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    const size_t dot = path.find_last_of(L'.');
    // Only a dot after the last backslash is an extension; one in a folder name is left alone.
    // "RNM1A2B.tmp" becomes "RNM1A2B.exe".
    if (dot != std::wstring::npos && dot > path.find_last_of(L'\\'))
        path.erase(dot);
    path += L".exe";
    if (!CopyFileW(GetModuleFilePath().c_str(), path.c_str(), FALSE))
        return std::wstring();
    MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return path;
}
