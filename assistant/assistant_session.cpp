/*
 * Holds the result state of one run and passes log lines, progress and results to the ports, which
 * must outlive the session. Workers store a failure code here, and the dispatcher reads it back
 * for the final message.
 */
#include "assistant/assistant_session.h"

#include "assistant/assistant_texts.h"

#include <cstdio>

AssistantSession::AssistantSession(IAssistantLog& log, IAssistantMessages& messages,
                                   IAssistantEnvironment& env)
    : m_log(log), m_messages(messages), m_env(env)
{
}

void AssistantSession::setLastAssistantError(int32_t code)
{
    // Read first, because formatting and logging could change the system error.
    uint32_t lastError = m_env.LastError();
    char text[256];
    std::snprintf(text, sizeof text, "setLastAssistantError: error = %d, lastError = %d",
                  static_cast<int>(code), static_cast<int>(lastError));
    Log(text);
    m_lastResult = code;
}

void AssistantSession::SendProgress(int percent, bool paced)
{
    uint32_t now = m_env.Ticks();
    if (!m_pacer.ShouldSend(percent, paced, now))
        return;
    m_messages.Send(eWindowsMessage_KelvashWorkResult, eLauncherCmd_Progress, percent);
    m_pacer.MarkSent(now);
}

void AssistantSession::SendMessage(uint32_t message, uint64_t wParam, int64_t lParam)
{
    // Progress messages share this message number, so they are left out; otherwise a percentage
    // could be taken for the exit code.
    if (message == eWindowsMessage_KelvashWorkResult && wParam != eLauncherCmd_Progress &&
        lParam >= NoError && lParam <= RefusedTarget)
        m_exitCode = static_cast<uint32_t>(lParam);
    m_messages.Send(message, wParam, lParam);
}

void AssistantSession::ReportFileProgress()
{
    int shown = m_fileProgress.Step();
    if (shown >= 0)
        SendProgress(shown, true);
}

void AssistantSession::Log(const char* ascii)
{
    m_log.Line(Ascii16(ascii));
}
