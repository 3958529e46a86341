#pragma once
// The launcher's side of the assistant link as pure functions: the command record and its icon
// records, the command lines of the temporary uninstaller and of the renamed launcher, the
// set-long-name argument, the portable shortcut names and the verdict on the assistant's end.
// No Windows calls.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/app_list_record.h"
#include "wire/wire.h"

// The texts and flags the command record is filled from, already converted to UTF-16.
struct AssistantRecordSources {
    int32_t command = 0;
    std::u16string installFolder;
    std::u16string userName; // DOMAIN\user
    std::u16string shortName;
    std::u16string fullName;
    std::u16string iconName; // the icon name, or the full name when that is empty
    std::u16string regPath;
    std::u16string helpLink;
    std::u16string urlInfoAbout;
    std::u16string urlUpdateInfo;
    std::u16string desktopFolder;
    std::u16string temp;
    std::u16string launcherName = u"Launcher.exe"; // the launcher's file name in the folder
    bool iconPrograms = false;
    bool iconProgramsFolder = false;
    bool iconStartMenu = false;
};

// Every field from its source; a text too long for its field leaves the field empty.
AssistantCommandRecord MakeAssistantRecord(const AssistantRecordSources& sources,
                                           int32_t iconCount);

// One uninstall link of the uninstall entry: the server address followed by the configured
// value, or "empty" when the configuration has none. The address loses any user name and
// password, since the entry can be read by every user.
std::u16string UninstallLinkText(bool present, const std::u16string& serverUrl,
                                 const std::u16string& value);
// "scheme://user:password@host/..." -> "scheme://host/..."; other texts unchanged.
std::u16string StripUrlUserInfo(const std::u16string& url);

// Which icon records a command sends.
enum class IconRecordSet {
    // The build's shortcut changes only.
    BuildChanges,
    // Also the applications of applist.dat, to be removed, and the main shortcut.
    Install,
    // Also the applications of applist.dat, to be made in the new folder, and the main shortcut.
    Rename,
};

// The icon records in the order the assistant applies them: the application entries of
// applist.dat (those with a name, last entry first), then the build's shortcut changes, then
// the main shortcut (Action 1, the launcher's file name). The application entries carry
// Action 0 for an install (what an earlier installation there left is removed) and Action 1 for
// a rename (the applications moved with the folder and get their shortcuts there).
std::vector<IconRecord> BuildIconRecords(const std::vector<IconRecord>& buildChanges,
                                         const std::vector<AppListRecord>& appList,
                                         IconRecordSet set, const std::u16string& mainName,
                                         const std::u16string& launcherName);

// Language string of the assistant's progress text: 78 uninstall, 83 shortcut update, 80 else.
int AssistantProgressString(int command);

// A shortcut record the launcher may turn into a shortcut: a name that is one path component
// and a program path relative to the install folder (no drive, no leading "\", no "." or ".."
// component, no empty component).
bool IsUsableIconRecord(const std::u16string& name, const std::u16string& exec);

// Command-line quoting by the rules CommandLineToArgvW reads: the value between double quotes,
// backslashes before the closing quote doubled. Values holding a double quote or a control
// character are refused (false).
bool QuoteArgument(const std::u16string& value, std::u16string& quoted);
// The first argument of a command-line text read by those rules; leading blanks skipped.
std::u16string ReadFirstArgument(const std::u16string& text);

// The temporary uninstaller's command line: the quoted copy, then "/ug <quoted shortcut path> "
// for a guest installation or "/u ", then the quoted install folder. False when a value cannot
// be quoted.
bool TemporaryUninstallerCommandLine(const std::u16string& copyPath, bool guest,
                                     const std::u16string& shortcutPath,
                                     const std::u16string& installFolder, std::u16string& line);

// The set-long-name start argument (the first value already taken off): the new folder, the old
// short and long names between double quotes, and the action id after the last blank (its
// leading digits; 0 without any).
struct SetLongNameValues {
    std::u16string newFolder;
    std::u16string oldShortName;
    std::u16string oldLongName;
    uint32_t actionId = 0;
};
SetLongNameValues ParseSetLongNameValues(const std::u16string& argument);

// A folder the renamed installation may move to: absolute with a drive ("X:\..."), at most 259
// characters, no double quote, control character, "." or ".." component.
bool IsAcceptableNewFolder(const std::u16string& folder);

// The renamed launcher's command line: "\"<folder>\<launcher name>\" /skiptest"; false when the
// folder cannot be quoted.
bool RelaunchCommandLine(const std::u16string& newFolder, const std::u16string& launcherName,
                         std::u16string& line);

// The first k of 0..99 whose portable name is free in every place (taken(k) false); -1 when all
// are taken.
int ChoosePortableIndex(const std::function<bool(int)>& taken);

// What the launcher does when the assistant's process has ended. Window messages carry no
// sender, so a result counts only as the assistant's exit code confirms it.
struct AssistantEndVerdict {
    int32_t result = CntReadPipe; // the result acted on
    bool connected = true; // false: the assistant ended before it reported its connection
    bool notAdmin = false; // the assistant ended because it lacked administrator rights
    bool reported = false; // a result message matched the exit code
    std::vector<int32_t> refusedClaims; // result messages that the exit code contradicts
};
AssistantEndVerdict DecideAssistantEnd(bool connected, const std::vector<int32_t>& claims,
                                       uint32_t exitCode);
// Result messages kept for one run; more are not the assistant's (it sends one).
constexpr size_t kMaxAssistantClaims = 16;

// A folder name for one run's unpacked assistant: "Kelvash-" and 16 hexadecimal digits.
std::u16string AssistantRunFolderName(uint64_t random);

// Random bytes in the assistant's program name when its first name is taken: 128 bits, so that
// no one can hold every pipe name the program may take.
constexpr size_t kAssistantNameRandomBytes = 16;
// "Kel", the bytes as 32 hexadecimal digits, ".exe"; the assistant's pipe name follows it.
std::u16string AssistantProgramName(const uint8_t (&random)[kAssistantNameRandomBytes]);
