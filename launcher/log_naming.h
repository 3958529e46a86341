#pragma once

#include <functional>
#include <string>

struct LogClock {
    int year, month, day, hour, minute, second;
};

// The launcher log beside the program: "<folder><yyyymmdd>_<hhmmss>[_n].<program file>.log",
// the first name that does not exist (n up to 99, the 99th reused); "<program>.log" when
// the program path has no folder.
std::u16string MakeLauncherLogPath(const std::u16string& programPath, const LogClock& clock,
                                   const std::function<bool(const std::u16string&)>& exists);

// A "logs" subfolder named "yyyymmdd_hhmmss..." gives its date and time.
bool ParseLogFolderTime(const std::u16string& name, LogClock& clock);
// True when a is later than b at two-second resolution.
bool IsLaterLogTime(const LogClock& a, const LogClock& b);
// Where old logs go: "<folder>\<text after the folder path's last '.'>.".
std::u16string ArchivePrefix(const std::u16string& folderPath);
// prefix + stem + ".log", or with "(n)" before ".log" for n >= 1.
std::u16string ArchiveTargetName(const std::u16string& prefix, const std::u16string& stem, int n);
