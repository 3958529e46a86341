/*
 * Runs a single launcher command from connection to final result. The pipe is opened and its
 * server checked, then the command number and, for all but InstallKB, a record with its icon
 * records are read. Only then does the cancel watcher start and the worker run. Workers report
 * through the session's last result, which is sent back under the number of the command.
 */
#include "assistant/command_dispatch.h"

#include "assistant/assistant_texts.h"

namespace {

constexpr uint32_t kAccessDenied = 5;

// Answers with one init message in every case: a system error with CntOpenPipe on failure, or the
// assistant's own process id with 0 on success. The pipe is closed here if the ownership check
// fails.
bool ConnectToLauncher(AssistantSession& session, IAssistantPipe& pipe,
                       const std::u16string& modulePath, uint32_t ownProcessId)
{
    std::u16string name = AssistantPipeName(modulePath);
    uint32_t error = 0;
    bool connected = pipe.Connect(name, error);
    session.Log(u"OpenPipe '" + name + u"' - " + (connected ? u"ok" : u"fail"));
    if (!connected) {
        session.SendMessage(eWindowsMessage_KelvashInitResult, error, CntOpenPipe);
        return false;
    }
    // Only the process that owns the launcher window may give commands.
    if (!pipe.ServerOwnsLauncherWindow()) {
        session.Log("Pipe server does not own the launcher window");
        session.SendMessage(eWindowsMessage_KelvashInitResult, kAccessDenied, CntOpenPipe);
        pipe.Close();
        return false;
    }
    session.SendMessage(eWindowsMessage_KelvashInitResult, ownProcessId, 0);
    return true;
}

bool ReadParameters(AssistantSession& session, IAssistantPipe& pipe)
{
    if (!pipe.Read(&session.record, sizeof session.record))
        return false;
    int32_t count = session.record.nIconCount;
    // The count comes from the other process, so it is checked before it sets the size of an
    // allocation. Zero is valid and reads no icon records.
    if (count < 0 || count > kMaxIconRecords) {
        session.Log(u"Icon record count out of range: " + Number16(count));
        return false;
    }
    session.icons.assign(static_cast<size_t>(count), IconRecord{});
    for (IconRecord& icon : session.icons) {
        if (!pipe.Read(&icon, sizeof icon))
            return false;
    }
    return true;
}

// True means that the number was a command and a result is due, not that the worker succeeded.
// Most worker return values are ignored because failures are already in the session.
bool Dispatch(AssistantSession& session, IAssistantWorkers& workers, uint32_t command)
{
    switch (command) {
    case eLauncherCmd_Install:
        session.SendProgress(0);
        // Runs before the install so that InstallClient starts from a list without missing
        // folders.
        workers.DropMissingInstallDirs();
        session.SendProgress(5, true);
        workers.InstallClient(-1);
        session.SendProgress(100);
        return true;
    case eLauncherCmd_InstallKB:
        session.SendProgress(0);
        workers.InstallKB();
        session.SendProgress(100);
        return true;
    case eLauncherCmd_Uninstall:
        workers.Uninstall();
        return true;
    case eLauncherCmd_GetRights:
        workers.GetRights();
        return true;
    case eLauncherCmd_IconUpdate:
        session.SendProgress(50, true);
        workers.IconUpdate();
        session.SendProgress(100);
        return true;
    case eLauncherCmd_KillProcess:
        // Decision: the kill runs behind the registration check (the launcher sends it); a
        // refusal keeps its own code.
        if (!workers.KillClientProcesses() && session.LastResult() != RefusedTarget)
            session.setLastAssistantError(CntKillProcess);
        return true;
    case eLauncherCmd_SetLongName:
        workers.SetLongName();
        return true;
    default:
        // Progress and Cancel are no commands: nothing runs and no result is sent.
        return false;
    }
}

} // namespace

bool ProcessPipeCommand(AssistantSession& session, IAssistantPipe& pipe, IAssistantWorkers& workers,
                        const std::u16string& modulePath, uint32_t ownProcessId)
{
    if (!ConnectToLauncher(session, pipe, modulePath, ownProcessId))
        return false;

    // Stays 0 if the read fails, so the failure message then carries 0. A received 12 is stored
    // before the range test and goes back with UnknownPipeCmd.
    uint32_t command = 0;
    uint32_t received = 0;
    if (!pipe.Read(&received, sizeof received))
        session.setLastAssistantError(CntReadPipe);
    else if ((command = received) == 0 || command > 9)
        session.setLastAssistantError(UnknownPipeCmd);
    if (session.LastResult() != NoError) {
        session.SendMessage(eWindowsMessage_KelvashWorkResult, command, session.LastResult());
        return false;
    }

    // InstallKB comes without a record, so session.record keeps its zeroed fields and the launcher
    // name below is empty.
    if (command != eLauncherCmd_InstallKB && !ReadParameters(session, pipe)) {
        session.SendMessage(eWindowsMessage_KelvashWorkResult, command, CntReadPipe);
        return false;
    }

    // Must follow the last parameter read: the watcher reads from the same pipe and would swallow
    // bytes of the records.
    workers.StartCancelWatcher();
    session.launcherName = FieldText(session.record.chLauncherName);

    if (Dispatch(session, workers, command))
        session.SendMessage(eWindowsMessage_KelvashWorkResult, command, session.LastResult());

    // Comes after the result is sent, so a cancel can still arrive while the worker runs. The
    // return value below tells that the command was handled, even when its result is a failure.
    pipe.Close();
    session.Log("Pipe closed");
    return true;
}
