/*
 * Builds and reads the names of logs and their archive folders as plain text, without touching the
 * disk: whether a name is taken is asked through the caller's function. ParseLogFolderTime and
 * IsLaterLogTime serve to pick the newest folder, and ArchivePrefix gives the start that
 * ArchiveTargetName completes.
 */
#include "launcher/log_naming.h"

#include <cstdio>

namespace {

std::u16string Widen(const char* text)
{
    std::u16string result;
    // Without the unsigned cast, a byte above 0x7F could be sign-extended into a different
    // character.
    for (; *text; ++text)
        result.push_back(static_cast<unsigned char>(*text));
    return result;
}

} // namespace

std::u16string MakeLauncherLogPath(const std::u16string& programPath, const LogClock& clock,
                                   const std::function<bool(const std::u16string&)>& exists)
{
    size_t cut = programPath.rfind(u'\\');
    if (cut == std::u16string::npos)
        return programPath + u".log";
    std::u16string folder = programPath.substr(0, cut + 1);
    std::u16string file = programPath.substr(cut + 1);

    // "C:\g\run.exe" at 2024-01-02 03:04:05 gives "C:\g\20240102_030405.run.exe.log"; if that
    // exists, "_1" follows the time.
    std::u16string name;
    for (int n = 0; n <= 99; ++n) {
        char stamp[64];
        std::snprintf(stamp, sizeof(stamp), "%04d%02d%02d_%02d%02d%02d", clock.year, clock.month,
                      clock.day, clock.hour, clock.minute, clock.second);
        char suffix[16] = "";
        if (n >= 1)
            std::snprintf(suffix, sizeof(suffix), "_%d", n);
        name = folder + Widen(stamp) + Widen(suffix) + u"." + file + u".log";
        if (!exists(name))
            break;
    }
    return name;
}

bool ParseLogFolderTime(const std::u16string& name, LogClock& clock)
{
    std::string narrow;
    for (char16_t c : name)
        narrow.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    // A failed parse may already have filled some fields, so clock is meaningful only after true.
    return std::sscanf(narrow.c_str(), "%04d%02d%02d_%02d%02d%02d.", &clock.year, &clock.month,
                       &clock.day, &clock.hour, &clock.minute, &clock.second) == 6;
}

bool IsLaterLogTime(const LogClock& a, const LogClock& b)
{
    // Halving drops the odd second: 4 and 5 both become 2 and compare equal, while 6 becomes 3 and
    // is later.
    const int ak[] = {a.year, a.month, a.day, a.hour, a.minute, a.second / 2};
    const int bk[] = {b.year, b.month, b.day, b.hour, b.minute, b.second / 2};
    for (int i = 0; i < 6; ++i) {
        if (ak[i] != bk[i])
            return ak[i] > bk[i];
    }
    return false;
}

std::u16string ArchivePrefix(const std::u16string& folderPath)
{
    size_t dot = folderPath.rfind(u'.');
    std::u16string extension =
        dot == std::u16string::npos ? std::u16string() : folderPath.substr(dot + 1);
    return folderPath + u"\\" + extension + u".";
}

std::u16string ArchiveTargetName(const std::u16string& prefix, const std::u16string& stem, int n)
{
    // For stem "app", n = 0 ends in "app.log" and n = 2 in "app(2).log".
    if (n < 1)
        return prefix + stem + u".log";
    char number[16];
    std::snprintf(number, sizeof(number), "(%d)", n);
    return prefix + stem + Widen(number) + u".log";
}
