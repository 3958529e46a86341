#pragma once

#include <string>

#include "launcher/log_naming.h"

class CLogImplW;

// Moves "*.log" files of the folder (ending in "\") into the newest dated subfolder of
// "logs\", when there is one. Always succeeds.
bool ArchiveOldLogs(const std::wstring& folder);

// Names the launcher log beside the program for the given moment; old logs are archived
// first.
std::wstring PrepareLauncherLogPath(const std::wstring& programPath, const LogClock& clock);

// Names and opens the launcher log (UTF-8, no automatic flushing).
bool OpenLauncherLog(CLogImplW& log, const std::wstring& programPath, const LogClock& clock);

LogClock LocalClockNow();
