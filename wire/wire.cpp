/*
 * Turns the assistant's numeric results into log text and derives its pipe name from a program
 * path. The log text settles success and the special codes first and takes a name from the code
 * table only for what is left. Nothing here keeps state, so calls may come in any order.
 */
#include "wire/wire.h"

#include <cstdio>

const char* AssistantErrorName(int32_t code)
{
    switch (code) {
    case NoError:
        return "NoError";
    case CntCreateDir:
        return "CntCreateDir";
    case ShortInstallationPath:
        return "ShortInstallationPath";
    case EmptyFullNameEx:
        return "EmptyFullNameEx";
    case CntSetRights:
        return "CntSetRights";
    case CntCreateUninstallRegPath:
        return "CntCreateUninstallRegPath";
    case CntFindInstDirSlot:
        return "CntFindInstDirSlot";
    case CntPutInstDirToReg:
        return "CntPutInstDirToReg";
    case CntDelInstDirFromReg:
        return "CntDelInstDirFromReg";
    case CntFoundDir:
        return "CntFoundDir";
    case CntMakeSD:
        return "CntMakeSD";
    case CntOpenPipe:
        return "CntOpenPipe";
    case CntReadPipe:
        return "CntReadPipe";
    case UnknownPipeCmd:
        return "UnknownPipeCmd";
    case CntKillProcess:
        return "CntKillProcess";
    case CntRunKB:
        return "CntRunKB";
    case CntWaitKB:
        return "CntWaitKB";
    case KBExitCode:
        return "KBExitCode";
    case RefusedTarget:
        return "RefusedTarget";
    default:
        // Covers any number outside the enum, so the result is never null and can be appended to a
        // string directly.
        return "Unknown";
    }
}

std::u16string AssistantPipeName(const std::u16string& programPath)
{
    size_t slash = programPath.rfind(u'\\');
    // The npos test must stay: npos + 1 wraps to 0, and substr would return the whole text. For
    // "C:\Games\a.exe" the last backslash is at 8, so substr(9) gives "a.exe".
    std::u16string name = slash == std::u16string::npos || slash == 0
                              ? std::u16string()
                              : programPath.substr(slash + 1);
    return u"\\\\.\\pipe\\launcher_" + name;
}

std::string AssistantResultLogText(int32_t code, uint32_t win32Error)
{
    if (code == NoError)
        return " .. OK";
    if (code == CntOpenPipe) {
        // The fixed text takes 41 characters and a signed 32-bit number at most 11, so 80 is
        // enough.
        char text[80];
        std::snprintf(text, sizeof text, " .. error: CntOpenPipe, GetLastError() = %d",
                      static_cast<int>(win32Error));
        return text;
    }
    // The assistant's refusal of a target it must not act on is named as such.
    if (code == RefusedTarget)
        return " .. error: RefusedTarget";
    // The launcher has no text of its own for these codes.
    if (code == CntFindInstDirSlot || code >= CntRunKB || code < 0)
        return " .. error: Unknown";
    // Only 1 to 5, 7 to 10 and 12 to 14 get here; 12 gives " .. error: CntReadPipe".
    return std::string(" .. error: ") + AssistantErrorName(code);
}
