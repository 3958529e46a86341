// Records, commands, messages and result codes exchanged between the launcher and the assistant.
// The layouts are the bytes on the pipe: little-endian, UTF-16LE texts in fixed arrays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "wire/window_messages.h"

enum eLauncherCmd : int32_t {
    eLauncherCmd_Install = 1,
    eLauncherCmd_InstallKB = 2,
    eLauncherCmd_Uninstall = 3,
    eLauncherCmd_GetRights = 4,
    eLauncherCmd_IconUpdate = 5,
    eLauncherCmd_Progress = 6,
    eLauncherCmd_KillProcess = 7,
    eLauncherCmd_SetLongName = 8,
    eLauncherCmd_Cancel = 9,
};

enum eAssistantError : int32_t {
    NoError = 0,
    CntCreateDir = 1,
    ShortInstallationPath = 2,
    EmptyFullNameEx = 3,
    CntSetRights = 4,
    CntCreateUninstallRegPath = 5,
    CntFindInstDirSlot = 6,
    CntPutInstDirToReg = 7,
    CntDelInstDirFromReg = 8,
    CntFoundDir = 9,
    CntMakeSD = 10,
    CntOpenPipe = 11,
    CntReadPipe = 12,
    UnknownPipeCmd = 13,
    CntKillProcess = 14,
    CntRunKB = 15,
    CntWaitKB = 16,
    KBExitCode = 17,
    // The assistant refused to act: a folder, key, name or process outside the registered
    // installation, or a tree changed under the walk to lead out of it.
    RefusedTarget = 18,
};

#pragma pack(push, 1)
struct AssistantCommandRecord {
    int32_t nCommand;
    char16_t chInstallFolder[261];
    char16_t chUserName[257];
    char16_t chShortName[33];
    char16_t chFullName[65];
    char16_t chIconName[65];
    char16_t chRegPath[261];
    char16_t chHelpLink[261];
    char16_t chUrlInfoAbout[261];
    char16_t chUrlUpdateInfo[261];
    char16_t chLnkDesctopIcon[261];
    char16_t chLauncherName[65];
    char16_t chTemp[517];
    uint8_t bIconPrograms;
    uint8_t bIconProgramsFolder;
    uint8_t bIconStartMenu;
    uint8_t reserved;
    int32_t nIconCount;
};

struct IconRecord {
    char16_t Name[65];
    char16_t Exec[261];
    uint8_t Action;
    uint8_t reserved;
};
#pragma pack(pop)

static_assert(sizeof(AssistantCommandRecord) == 5148, "command record size");
static_assert(offsetof(AssistantCommandRecord, nCommand) == 0, "layout");
static_assert(offsetof(AssistantCommandRecord, chInstallFolder) == 4, "layout");
static_assert(offsetof(AssistantCommandRecord, chUserName) == 526, "layout");
static_assert(offsetof(AssistantCommandRecord, chShortName) == 1040, "layout");
static_assert(offsetof(AssistantCommandRecord, chFullName) == 1106, "layout");
static_assert(offsetof(AssistantCommandRecord, chIconName) == 1236, "layout");
static_assert(offsetof(AssistantCommandRecord, chRegPath) == 1366, "layout");
static_assert(offsetof(AssistantCommandRecord, chHelpLink) == 1888, "layout");
static_assert(offsetof(AssistantCommandRecord, chUrlInfoAbout) == 2410, "layout");
static_assert(offsetof(AssistantCommandRecord, chUrlUpdateInfo) == 2932, "layout");
static_assert(offsetof(AssistantCommandRecord, chLnkDesctopIcon) == 3454, "layout");
static_assert(offsetof(AssistantCommandRecord, chLauncherName) == 3976, "layout");
static_assert(offsetof(AssistantCommandRecord, chTemp) == 4106, "layout");
static_assert(offsetof(AssistantCommandRecord, bIconPrograms) == 5140, "layout");
static_assert(offsetof(AssistantCommandRecord, bIconProgramsFolder) == 5141, "layout");
static_assert(offsetof(AssistantCommandRecord, bIconStartMenu) == 5142, "layout");
static_assert(offsetof(AssistantCommandRecord, reserved) == 5143, "layout");
static_assert(offsetof(AssistantCommandRecord, nIconCount) == 5144, "layout");

static_assert(sizeof(IconRecord) == 654, "icon record size");
static_assert(offsetof(IconRecord, Name) == 0, "layout");
static_assert(offsetof(IconRecord, Exec) == 130, "layout");
static_assert(offsetof(IconRecord, Action) == 652, "layout");
static_assert(offsetof(IconRecord, reserved) == 653, "layout");

// The assistant's exit code is the final result it reported (0 to RefusedTarget) or one of these,
// so that the launcher can tell its result from a message that another process sent.
constexpr uint32_t kAssistantExitNoResult = 0x100;
constexpr uint32_t kAssistantExitNotAdmin = 0x101;

// More icon records than any launcher sends; a larger count is treated as a broken record.
constexpr int32_t kMaxIconRecords = 1024;

// The text of a fixed field up to its NUL. A field without a NUL breaks the wire rule and reads
// as empty, so a cut-off path is never acted on.
template <size_t N>
std::u16string FieldText(const char16_t (&field)[N])
{
    for (size_t i = 0; i < N; ++i) {
        if (field[i] == 0)
            return std::u16string(field, i);
    }
    return std::u16string();
}

// Zero-fills the field, then copies the text when it fits with its NUL; a longer text leaves
// the field empty. Returns whether the text fits.
template <size_t N>
bool SetFieldText(char16_t (&field)[N], const std::u16string& text)
{
    for (size_t i = 0; i < N; ++i)
        field[i] = 0;
    if (text.size() > N - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        field[i] = text[i];
    return true;
}

// The pipe the launcher creates for one assistant program: "\\.\pipe\launcher_" followed by the
// program's file name (the text after the last "\", empty when there is none or it is the first
// character).
std::u16string AssistantPipeName(const std::u16string& programPath);

// The name of a result code as the assistant log writes it (" .. error: <name>").
const char* AssistantErrorName(int32_t code);

// The launcher's log text for a final result (" .. OK", " .. error: ...").
std::string AssistantResultLogText(int32_t code, uint32_t win32Error);
