#include "launcher/messages/message_rules.h"

#include <cstdio>

ExitDecision DecideExit(ExitState& state, uintptr_t wParam)
{
    ExitDecision decision;
    switch (wParam) {
    case 0:
        decision.logText = "Exit .. runThread";
        state.clientStartPending = false;
        state.clientStarted = true;
        break;
    case 1:
        decision.logText = "Exit .. silentDownload";
        state.exitRequested = true;
        break;
    case 2:
        decision.logText = "Exit .. silentDownload_finish";
        state.silentFinished = true;
        break;
    default:
        break;
    }
    if (state.silentFinished)
        state.exitRequested = true;

    if (!state.runByClient) {
        if (!state.tray) {
            decision.action = ExitAction::Finish;
            return decision;
        }
        if (!(state.clientStarted && state.exitRequested))
            return decision;
    }
    if (!state.tray || !state.silentFinished)
        decision.action = ExitAction::Finish;
    else
        decision.action = ExitAction::ShowBalloon;
    return decision;
}

const char* AssistantStartText(int command)
{
    switch (command) {
    case eLauncherCmd_Install:
        return "::eLauncherCmd_Install .. OK";
    case eLauncherCmd_InstallKB:
        return "::eLauncherCmd_InstallKB .. OK";
    case eLauncherCmd_Uninstall:
        return "::eLauncherCmd_Uninstall .. OK";
    case eLauncherCmd_GetRights:
        return "::eLauncherCmd_GetRights .. OK";
    case eLauncherCmd_IconUpdate:
        return "::eLauncherCmd_IconUpdate .. OK";
    case eLauncherCmd_KillProcess:
        return "::eLauncherCmd_KillProcess .. OK";
    case eLauncherCmd_SetLongName:
        return "::eLauncherCmd_SetLongName .. OK";
    default:
        return " .. error: unknown eLauncherCmd";
    }
}

const char* AssistantCommandName(int command)
{
    switch (command) {
    case eLauncherCmd_Install:
        return "eLauncherCmd_Install";
    case eLauncherCmd_InstallKB:
        return "eLauncherCmd_InstallKB";
    case eLauncherCmd_Uninstall:
        return "eLauncherCmd_Uninstall";
    case eLauncherCmd_GetRights:
        return "eLauncherCmd_GetRights";
    case eLauncherCmd_IconUpdate:
        return "eLauncherCmd_IconUpdate";
    case eLauncherCmd_Progress:
        return "eLauncherCmd_Progress";
    case eLauncherCmd_KillProcess:
        return "eLauncherCmd_KillProcess";
    case eLauncherCmd_SetLongName:
        return "eLauncherCmd_SetLongName";
    default:
        return nullptr;
    }
}

WorkAction DecideWorkResult(int command, int result, int currentCommand)
{
    bool current = command == currentCommand;
    bool success = current && result == 0;
    switch (command) {
    case eLauncherCmd_Install:
        if (success)
            return WorkAction::CreateIconsAndPrepareFolder;
        return result == CntFindInstDirSlot ? WorkAction::NoFreeSlotBox
                                            : WorkAction::InstallFailedBox;
    case eLauncherCmd_InstallKB:
        return result == 0 ? WorkAction::KBInstalled : WorkAction::KBFailedBox;
    case eLauncherCmd_Uninstall:
        if (!current)
            return WorkAction::Nothing;
        return result == CntKillProcess ? WorkAction::KillFailedBox
                                        : WorkAction::UninstallResultPage;
    case eLauncherCmd_GetRights:
        return success ? WorkAction::StartWork : WorkAction::RightsFailedBox;
    case eLauncherCmd_IconUpdate:
        return success ? WorkAction::UpdateIconsThenDownload : WorkAction::StartDownload;
    case eLauncherCmd_KillProcess:
        return WorkAction::Finish;
    case eLauncherCmd_SetLongName:
        return success ? WorkAction::FinishSetLongName : WorkAction::SetLongNameFailedBox;
    default:
        return WorkAction::UnknownCommand;
    }
}

AssistantMessageCheck CheckAssistantInit(const AssistantLink& link, uintptr_t wParam,
                                         intptr_t lParam)
{
    if (!link.runPending)
        return AssistantMessageCheck::NotPending;
    // With CntOpenPipe the wParam is an error number, not a process id.
    if (lParam != 0)
        return AssistantMessageCheck::Accept;
    // One connection per run: the command is written once.
    if (link.connected)
        return AssistantMessageCheck::NotPending;
    if (wParam == 0 || wParam != link.startedProcessId || wParam != link.pipeClientProcessId)
        return AssistantMessageCheck::WrongProcess;
    return AssistantMessageCheck::Accept;
}

AssistantMessageCheck CheckAssistantWorkResult(const AssistantLink& link, uintptr_t wParam)
{
    if (!link.runPending)
        return AssistantMessageCheck::NotPending;
    if (wParam != static_cast<uintptr_t>(eLauncherCmd_Progress) &&
        wParam != static_cast<uintptr_t>(link.command))
        return AssistantMessageCheck::WrongCommand;
    return AssistantMessageCheck::Accept;
}

bool IsAcceptableTaskByteCount(intptr_t count)
{
    return count >= 0 && count < 2048 && count % 2 == 0;
}

std::u16string UnpackErrorText(const std::u16string& path, int code, const std::u16string& format,
                               const std::u16string& codeLabel, const std::u16string& messageLabel,
                               const std::u16string& systemMessage)
{
    size_t slash = path.rfind(u'\\');
    std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        name = path;
    // The format is printed as printf would with one text argument: "%s" takes the name once,
    // "%%" prints one "%".
    std::u16string text;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            if (format[i + 1] == u'%') {
                text += u'%';
                ++i;
                continue;
            }
            if (format[i + 1] == u's' && !filled) {
                text += name;
                filled = true;
                ++i;
                continue;
            }
        }
        text += format[i];
    }
    if (code != 0) {
        char number[16];
        std::snprintf(number, sizeof(number), "%d", code);
        text += u"\n" + codeLabel + u": ";
        for (const char* p = number; *p; ++p)
            text += static_cast<char16_t>(*p);
        text += u"\n";
        std::u16string message = systemMessage;
        if (message.size() >= 2 && message.compare(message.size() - 2, 2, u"\r\n") == 0)
            message.resize(message.size() - 2);
        else if (!message.empty() && (message.back() == u'\n' || message.back() == u'\r'))
            message.pop_back();
        if (!message.empty())
            text += u"\n" + messageLabel + u":\n" + message;
    }
    return text;
}
