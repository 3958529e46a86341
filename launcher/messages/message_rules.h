#pragma once
// The dispatcher's decisions as pure functions: the exit request, the assistant's results and
// their log texts, and which messages from other processes are accepted.
#include <cstdint>
#include <string>

#include "wire/window_messages.h"
#include "wire/wire.h"

// The exit request (0x9DC): flags it changes and what the controller does then.
struct ExitState {
    bool runByClient = false;
    bool tray = false;
    bool clientStarted = false;
    bool clientStartPending = false;
    bool exitRequested = false;
    bool silentFinished = false;
};
enum class ExitAction { Stay, Finish, ShowBalloon };
struct ExitDecision {
    ExitAction action = ExitAction::Stay;
    const char* logText = nullptr; // null: nothing logged
};
ExitDecision DecideExit(ExitState& state, uintptr_t wParam);

// Launcher-log texts of the assistant's starts (its results: AssistantResultLogText of wire.h).
const char* AssistantStartText(int command);
// "eLauncherCmd_Install" and so on; null outside 1..8.
const char* AssistantCommandName(int command);

// What a work result (0x915, not progress) leads to.
enum class WorkAction {
    UnknownCommand, // fatal box, language string 102
    CreateIconsAndPrepareFolder,
    NoFreeSlotBox, // string 110 with the full name, state 3
    InstallFailedBox, // string 109, state 3
    KBInstalled,
    KBFailedBox, // string 117, fatal
    UninstallResultPage,
    KillFailedBox, // string 109, fatal
    Nothing,
    StartWork,
    RightsFailedBox, // string 70, fatal
    UpdateIconsThenDownload,
    StartDownload,
    Finish,
    FinishSetLongName,
    SetLongNameFailedBox, // string 109, fatal
};
WorkAction DecideWorkResult(int command, int result, int currentCommand);

// Messages from other processes: the assistant's three messages are taken only while a run is
// pending, and the init result's process only when it is the one started.
struct AssistantLink {
    bool runPending = false;
    uint32_t startedProcessId = 0;
    uint32_t pipeClientProcessId = 0; // 0 while no client has connected
    int command = 0;
    bool connected = false; // the connection was reported already
};
enum class AssistantMessageCheck { Accept, NotPending, WrongProcess, WrongCommand };
AssistantMessageCheck CheckAssistantInit(const AssistantLink& link, uintptr_t wParam,
                                         intptr_t lParam);
AssistantMessageCheck CheckAssistantWorkResult(const AssistantLink& link, uintptr_t wParam);

// Byte counts of a client task text: below the 2048-byte buffer (room for the NUL) and whole
// UTF-16 characters.
bool IsAcceptableTaskByteCount(intptr_t count);

// The unpack error message: the format made of language strings 20 and 39 (joined by a line
// feed) filled with the failing file's name (the text after the last backslash of the path, the
// whole path when that is empty); with a non-zero code, "\n<string 6>: <code>\n" and, when the
// system has a text for the code, "\n<string 7>:\n<that text without its line break>".
std::u16string UnpackErrorText(const std::u16string& path, int code, const std::u16string& format,
                               const std::u16string& codeLabel, const std::u16string& messageLabel,
                               const std::u16string& systemMessage);
