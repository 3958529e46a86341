/*
 * Decides from plain facts what the silent download does next, while the caller gathers those
 * facts and carries out the result. The mode found at launch enters DecideDownloadStart, which may
 * change it, and CLogic stores the changed mode for a later DecideLeaveSilent. No state is kept
 * here, so equal input gives equal answers. In the tables the order of the tests is the priority,
 * so moving a branch changes behaviour. The text helpers cut strings to the shell's limits.
 */
#include "launcher/tray/silent_rules.h"

const char* SilentModeLogText(SilentDownloadMode mode)
{
    switch (mode) {
    case sdmRun:
        return "SilentDownloadMode == sdmRun";
    case sdmFull:
        return "SilentDownloadMode == sdmFull";
    case sdmExit:
        return "SilentDownloadMode == sdmExit";
    }
    return "";
}

SilentDownloadMode DecideSilentDownloadMode(const SilentModeInput& input)
{
    // Tested before the other instances, so a restarted launcher takes the work even while one
    // still runs: restart with otherInstances 2 gives sdmFull.
    if (input.uninstaller || input.restart || input.otherInstances == 0)
        return sdmFull;
    // Exactly one, because only the first other instance was asked for its tray state; two others
    // give sdmExit even when that one is in the tray.
    if (input.otherInstances == 1 && input.otherInTray && input.silentAllowed)
        return sdmRun;
    return sdmExit;
}

DownloadStartDecision DecideDownloadStart(const DownloadStartInput& input)
{
    DownloadStartDecision out;
    out.mode = input.mode;
    // The critical flag overrides a runnable client, so the branches below treat that client as
    // one that needs work.
    out.canRun = input.canRun && !input.runByClientCritical;
    const bool runByClientOnly = input.runByClient && !input.runByClientCritical;
    if (runByClientOnly && input.newLauncherNeeded) {
        out.newLauncherExit = true;
        out.action = DownloadStartAction::Finish;
        return out;
    }
    if (input.silentDatPresent) {
        // Without a running client, or after a restart, the client must not be launched yet:
        // sdmFull with canRun true and no client running becomes canRun false, hence Download.
        if (input.clientRunning && !input.restart) {
            if (out.mode == sdmFull)
                out.mode = sdmRun;
        } else {
            out.canRun = false;
            out.silentRestartBlocker = input.restart;
        }
    }
    const bool startedByClient = input.runByClient || input.runByClientCritical;
    switch (out.mode) {
    case sdmRun:
        // Past this test runByClient implies the non-critical kind, since the critical flag has
        // already cleared canRun.
        if (!out.canRun)
            out.action = DownloadStartAction::FindOthersThenFinish;
        else if (input.runByClient)
            out.action = input.clientWindowFound ? DownloadStartAction::Finish
                                                 : DownloadStartAction::FindOthersThenFinish;
        else if (input.clientWindowFound && !input.multiRunOrDebug)
            out.action = DownloadStartAction::RaiseClientThenFinish;
        else
            out.action = DownloadStartAction::LaunchButton;
        break;
    case sdmFull:
        if (out.canRun)
            out.action = input.queueEmpty ? DownloadStartAction::ApplyWithoutDownload
                                          : DownloadStartAction::DownloadHidden;
        else if (!input.clientRunning)
            out.action = DownloadStartAction::Download;
        else if (startedByClient)
            out.action = DownloadStartAction::DownloadHidden;
        else
            out.action = DownloadStartAction::RaiseClientThenFinish;
        break;
    case sdmExit:
        out.action = DownloadStartAction::Download;
        break;
    }
    return out;
}

DownloadStartAction DecideAfterApply(const AfterApplyInput& input)
{
    if (input.needExit || input.runByClient)
        return DownloadStartAction::Finish;
    if (input.clientWindowFound && !input.multiRunOrDebug)
        return DownloadStartAction::RaiseClientThenFinish;
    return DownloadStartAction::LaunchButton;
}

LeaveSilentAction DecideLeaveSilent(const LeaveSilentInput& input)
{
    // Comes before the mode test, so a requested exit restarts the launcher in each mode.
    if ((input.clientActivated || input.startedByClient) && input.exitRequested)
        return LeaveSilentAction::Restart;
    if (input.mode == sdmFull && (input.clientStartFailed || !input.clientWindowFound) &&
        !input.clientStartPending)
        return LeaveSilentAction::SetUnpack;
    return LeaveSilentAction::Ignore;
}

std::u16string TruncateUtf16(const std::u16string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    // With limit 127 and a high surrogate at index 126, end drops to 126 and the pair is left out
    // whole. The test for 0 keeps the index from wrapping.
    size_t end = limit;
    if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF)
        --end;
    return text.substr(0, end);
}

std::u16string TrayIconTip(const std::u16string& fullName)
{
    return TruncateUtf16(fullName, kTrayTipLimit);
}

// The cut falls at the end, so a name of 127 units leaves no room for the progress text.
std::u16string TrayProgressTip(const std::u16string& fullName, const std::u16string& text)
{
    return TruncateUtf16(fullName + u": " + text, kTrayTipLimit);
}
