/*
 * Opens the launcher's log under a fresh name after moving earlier logs out of the way.
 * OpenLauncherLog takes its path from PrepareLauncherLogPath, which runs ArchiveOldLogs on the
 * program's folder and then has MakeLauncherLogPath try names, with CanOpenForReading as the
 * probe. Archiving has to come before the open, because the new log also matches "*.log" in that
 * folder.
 */
#include "launcher/launcher_log_win.h"

#include <windows.h>

#include "foundation/log_writer.h"
#include "foundation/wide_text_win.h"

namespace {

// "Exists" as the log naming means it: the file can be opened for reading.
bool CanOpenForReading(const std::u16string& path)
{
    // Sharing everything lets the probe open a log that another process is still writing, if that
    // process shares reading.
    HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    ::CloseHandle(file);
    return true;
}

bool PathExists(const std::wstring& path)
{
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

LogClock LocalClockNow()
{
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LogClock{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool ArchiveOldLogs(const std::wstring& folder)
{
    std::wstring logs = folder + L"logs\\";
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW((logs + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    bool found = false;
    LogClock newest = {};
    std::wstring winner;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            continue;
        LogClock time = {};
        if (!ParseLogFolderTime(Utf16(data.cFileName), time))
            continue;
        // The comparison is strict, so of folders with equal times the first one found stays the
        // winner.
        if (!found || IsLaterLogTime(time, newest)) {
            found = true;
            newest = time;
            winner = logs + data.cFileName;
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    if (!found)
        return true;

    // With the winner "C:\g\logs\20240102_030405.ab", "app.log" goes to "ab.app.log" inside that
    // folder.
    std::u16string prefix = ArchivePrefix(Utf16(winner));
    find = ::FindFirstFileW((folder + L"*.log").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return true;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        std::wstring name = data.cFileName;
        size_t dot = name.rfind(L'.');
        std::u16string stem = Utf16(dot == std::wstring::npos ? name : name.substr(0, dot));
        for (int n = 0; n <= 99; ++n) {
            std::wstring target = Wide(ArchiveTargetName(prefix, stem, n));
            // The first unused name of n = 0 to 99 is taken; when all exist, the log stays where
            // it is. The move's result is not looked at, so a log that cannot be moved also stays
            // and is tried again on the next call.
            if (!PathExists(target)) {
                ::MoveFileW((folder + name).c_str(), target.c_str());
                break;
            }
        }
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return true;
}

std::wstring PrepareLauncherLogPath(const std::wstring& programPath, const LogClock& clock)
{
    size_t cut = programPath.rfind(L'\\');
    // The cut keeps the trailing backslash, which ArchiveOldLogs needs because it appends names
    // directly.
    if (cut != std::wstring::npos)
        ArchiveOldLogs(programPath.substr(0, cut + 1));
    return Wide(MakeLauncherLogPath(Utf16(programPath), clock, CanOpenForReading));
}

bool OpenLauncherLog(CLogImplW& log, const std::wstring& programPath, const LogClock& clock)
{
    std::wstring path = PrepareLauncherLogPath(programPath, clock);
    if (!log.Open(path.c_str()))
        return false;
    log.SetAutoFlush(false);
    log.SetUtf8(true);
    return true;
}
