#pragma once

#include <string>

// Start commands of the launcher (CLogic::rc*).
enum StartCommand {
    rcNone = 0,
    rcUninstall = 1,
    rcUninstallFrom = 2,
    rcUninstallGuest = 3,
    rcDownload = 4,
    rcCrc = 5,
    rcSetLongName = 6,
};

struct CommandLineOptions {
    int rc = rcNone;
    bool fast = false;
    bool runByClientCritical = false;
    bool runByClient = false;
    bool restart = false;
    bool autoMode = false;
    std::u16string uninstallPath; // quoted, quotes kept
    std::u16string argument;
};

// The text from the first double quote through the second one (quotes kept); the whole
// line when it has none.
std::u16string QuotedPathOf(const std::u16string& commandLine);

// Switches count only as whole tokens, a start command only as the first token; the
// argument offsets are counted from the start of that token.
CommandLineOptions ParseCommandLine(const std::u16string& commandLine);

// The name written to the log for "g_rc = ".
const char* StartCommandLogName(int rc);
