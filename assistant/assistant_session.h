// The state of one assistant run and the ports through which it logs, reports and reads time.
#pragma once

#include "assistant/progress.h"
#include "wire/wire.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class IAssistantLog {
public:
    virtual ~IAssistantLog() = default;
    // One line without a time stamp, ended with CR LF.
    virtual void Line(const std::u16string& text) = 0;
};

class IAssistantMessages {
public:
    virtual ~IAssistantMessages() = default;
    virtual void Send(uint32_t message, uint64_t wParam, int64_t lParam) = 0;
};

class IAssistantEnvironment {
public:
    virtual ~IAssistantEnvironment() = default;
    virtual uint32_t Ticks() = 0;
    // The calling thread's last system error.
    virtual uint32_t LastError() = 0;
};

class AssistantSession {
public:
    AssistantSession(IAssistantLog& log, IAssistantMessages& messages, IAssistantEnvironment& env);

    AssistantCommandRecord record{};
    std::vector<IconRecord> icons;
    std::u16string launcherName;
    std::atomic<bool> cancelled{false};

    int32_t LastResult() const { return m_lastResult; }
    // The process's exit code: the final result it reported, or kAssistantExitNoResult.
    uint32_t ExitCode() const { return m_exitCode; }
    void setLastAssistantError(int32_t code);
    void SendProgress(int percent, bool paced = false);
    void SendMessage(uint32_t message, uint64_t wParam, int64_t lParam);
    void ReportFileProgress();
    void ResetFileProgress(int64_t total) { m_fileProgress.Reset(total); }
    bool IsCancelled() const { return cancelled.load(); }

    void Log(const std::u16string& text) { m_log.Line(text); }
    void Log(const char* ascii);

private:
    IAssistantLog& m_log;
    IAssistantMessages& m_messages;
    IAssistantEnvironment& m_env;
    int32_t m_lastResult = NoError;
    uint32_t m_exitCode = kAssistantExitNoResult;
    ProgressPacer m_pacer;
    FileProgress m_fileProgress;
};
