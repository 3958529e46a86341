#pragma once
// Decisions of the silent download: how this instance relates to other instances of the same
// launcher, what the start of a download does while the client may run, and what leaving the
// notification area does. Plain inputs, no Windows calls.
#include <string>

enum SilentDownloadMode {
    sdmRun = 0, // another instance downloads silently: start or show the client and end
    sdmFull = 1, // this instance does the work
    sdmExit = 2, // another instance runs in the foreground: end at once
};

const char* SilentModeLogText(SilentDownloadMode mode);

struct SilentModeInput {
    bool uninstaller = false; // run mode rmUninstaller
    bool restart = false; // "/restart"
    int otherInstances = 0; // other processes of the same program
    bool otherInTray = false; // the first of them answered that it is in tray state
    bool silentAllowed = false; // the configuration's silentDownload
};
SilentDownloadMode DecideSilentDownloadMode(const SilentModeInput& input);

struct DownloadStartInput {
    SilentDownloadMode mode = sdmFull;
    bool canRun = false; // the installed client runs without changes
    bool runByClient = false;
    bool runByClientCritical = false;
    bool newLauncherNeeded = false;
    bool restart = false;
    bool silentDatPresent = false;
    bool clientRunning = false;
    bool clientWindowFound = false;
    bool multiRunOrDebug = false;
    bool queueEmpty = true;
};

enum class DownloadStartAction {
    Download, // the download starts in the foreground
    DownloadHidden, // SetSilentDownload(true), then the download starts hidden
    Finish,
    FindOthersThenFinish, // tell the other instance to leave the tray, then end
    RaiseClientThenFinish, // bring the client window forward, mark it activated, end
    LaunchButton, // start the client as the launch button does
    ApplyWithoutDownload, // nothing to fetch: save and apply the build, then AfterApply
};

struct DownloadStartDecision {
    DownloadStartAction action = DownloadStartAction::Download;
    SilentDownloadMode mode = sdmFull; // sdmFull may become sdmRun with silent.dat present
    bool canRun = false;
    bool silentRestartBlocker = false; // add "run blocker: [silent restart]"
    bool newLauncherExit = false; // "/runByClient" with a new launcher: log and end
};
// Only used with silentDownload on.
DownloadStartDecision DecideDownloadStart(const DownloadStartInput& input);

// After the build was applied without a download (ApplyWithoutDownload).
struct AfterApplyInput {
    bool needExit = false;
    bool runByClient = false;
    bool clientWindowFound = false;
    bool multiRunOrDebug = false;
};
DownloadStartAction DecideAfterApply(const AfterApplyInput& input);

struct LeaveSilentInput {
    SilentDownloadMode mode = sdmFull;
    bool clientActivated = false;
    bool startedByClient = false; // "/runByClient" or "/runByClientCritical"
    bool exitRequested = false;
    bool clientStartFailed = false;
    bool clientWindowFound = false;
    bool clientStartPending = false;
};
enum class LeaveSilentAction { Restart, SetUnpack, Ignore };
LeaveSilentAction DecideLeaveSilent(const LeaveSilentInput& input);

// At most `limit` UTF-16 units, never ending in half a surrogate pair.
std::u16string TruncateUtf16(const std::u16string& text, size_t limit);

// The icon's tip: the full name, at most 127 characters.
std::u16string TrayIconTip(const std::u16string& fullName);
// The tip during a download: "<full name>: <text>", at most 127 characters.
std::u16string TrayProgressTip(const std::u16string& fullName, const std::u16string& text);

constexpr size_t kTrayTipLimit = 127;
constexpr size_t kBalloonTextLimit = 255;
constexpr size_t kBalloonTitleLimit = 63;
