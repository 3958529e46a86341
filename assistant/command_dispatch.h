// The assistant's run after the administrator test: connect, read one command with its records,
// run it and report the result.
#pragma once

#include "assistant/assistant_session.h"

#include <cstddef>
#include <cstdint>
#include <string>

class IAssistantPipe {
public:
    virtual ~IAssistantPipe() = default;
    // Five attempts; waits only on a busy pipe. error: the system error of a failure.
    virtual bool Connect(const std::u16string& name, uint32_t& error) = 0;
    // The process at the other end is the one that owns the launcher window.
    virtual bool ServerOwnsLauncherWindow() = 0;
    // Exactly count bytes or false.
    virtual bool Read(void* buffer, size_t count) = 0;
    virtual void Close() = 0;
};

// The workers of the commands. They report failures through the session's result code.
class IAssistantWorkers {
public:
    virtual ~IAssistantWorkers() = default;
    virtual void StartCancelWatcher() = 0;
    virtual void DropMissingInstallDirs() = 0;
    virtual bool InstallClient(int slot) = 0;
    virtual bool InstallKB() = 0;
    virtual bool Uninstall() = 0;
    virtual bool GetRights() = 0;
    virtual bool IconUpdate() = 0;
    virtual bool KillClientProcesses() = 0;
    virtual bool SetLongName() = 0;
};

bool ProcessPipeCommand(AssistantSession& session, IAssistantPipe& pipe, IAssistantWorkers& workers,
                        const std::u16string& modulePath, uint32_t ownProcessId);
