/*
 * Turns the start command, the program's file name and a few facts about its folder into a
 * decision on what the launcher does, and holds the text and path rules that go with a start.
 * DetectRunMode takes its facts from the input struct alone, and the mode it returns is what
 * PageSetFor and RunModeName translate for the wizard and the log. In the same way ChooseKbPackage
 * feeds KbPackageUrl, and CifMatches compares against what CifContent builds. Nothing changes
 * between calls, and input that does not fit gets a fallback such as an empty string, zero or
 * rmUnknown instead of an error.
 */
#include "launcher/startup/run_mode.h"

#include <cstdio>

#include "foundation/utf_text.h"
#include "launcher/command_line.h"

namespace {

// Changes A to Z only, so the result does not depend on the locale; other letters, such as Ä,
// compare by exact code unit.
char16_t LowerAscii(char16_t c)
{
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool EqualsNoCase(const std::u16string& a, const std::u16string& b)
{
    // Equal lengths are what make b[i] valid in the loop below.
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    }
    return true;
}

bool HasDotDotComponent(const std::u16string& path)
{
    size_t start = 0;
    // The <= is deliberate: a path ending in a separator has an empty last component at start ==
    // size, which compare still accepts. Whole components are compared, so "a\..\b" matches while
    // "a..b" does not.
    while (start <= path.size()) {
        size_t end = path.find_first_of(u"\\/", start);
        if (end == std::u16string::npos)
            end = path.size();
        if (path.compare(start, end - start, u"..") == 0)
            return true;
        start = end + 1;
    }
    return false;
}

} // namespace

RunModeDecision DetectRunMode(const RunModeInput& in)
{
    RunModeDecision d;
    // Decided before the file name is looked at, and with the guest marker of the folder given in
    // the argument, not the program's own folder.
    if (in.rc == rcSetLongName) {
        d.mode = rmSetLongName;
        d.guest = in.guestFileInInstallFolder;
        d.logText = "rmSetLongName";
        return d;
    }
    bool guest = in.guestFileInProgramFolder;
    bool registered = in.programFolderRegistered;
    bool launcher = EqualsNoCase(in.ownFileName, in.launcherFileName);

    // A download needs the launcher's real file name and a known folder, guest or registered;
    // otherwise the mode stays unknown and network stays false.
    if (in.rc == rcDownload) {
        d.guest = guest;
        if (launcher && (guest || registered)) {
            d.mode = rmDownload;
            d.network = true;
            d.logText = std::string(guest ? "  Portable, " : "") + "  rmDownload";
        } else {
            d.mode = rmUnknown;
            d.logText = "  rmUnknown";
        }
        return d;
    }

    // Under any other file name the guest marker is ignored. Registration still counts, so a
    // renamed program in a registered folder updates with rcNone.
    if (!launcher && !EqualsNoCase(in.ownFileName, u"Launcher.tmp.exe"))
        guest = false;
    // Built before the switch, so the log prefix follows the marker file, not the guest flag that
    // rcUninstallGuest sets.
    std::string prefix = guest ? "  Portable, " : "";
    switch (in.rc) {
    case rcUninstall:
    case rcUninstallFrom:
        d.mode = rmUninstaller;
        break;
    case rcUninstallGuest:
        d.mode = rmUninstaller;
        guest = true;
        break;
    case rcNone:
        if (guest || registered) {
            d.mode = rmUpdate;
        } else {
            d.mode = rmInstall;
            guest = false;
        }
        d.network = true;
        break;
    default:
        // "/crc" never reaches the controller; anything else is not a start command.
        d.mode = rmUnknown;
        d.logText = prefix + "rmUnknown";
        d.guest = guest;
        return d;
    }
    d.guest = guest;
    d.logText = prefix + RunModeName(d.mode);
    return d;
}

int PageSetFor(RunMode mode)
{
    switch (mode) {
    case rmUpdate:
    case rmSetLongName:
        return 1;
    case rmUninstaller:
        return 2;
    default:
        return 0;
    }
}

const char* RunModeName(RunMode mode)
{
    switch (mode) {
    case rmInstall:
        return "rmInstall";
    case rmUpdate:
        return "rmUpdate";
    case rmUninstaller:
        return "rmUninstaller";
    case rmDownload:
        return "rmDownload";
    case rmSetLongName:
        return "rmSetLongName";
    default:
        return "rmUnknown";
    }
}

void SplitSetLongNameArgument(const std::u16string& argument, std::u16string& folder,
                              std::u16string& rest)
{
    folder.clear();
    // Each search runs only if the one before found a quote, so npos carries through to the end.
    // For "C:\A" "B", quotes included, folder becomes C:\A and rest becomes "B" with its quotes.
    // The argument must not be the same object as folder, which is cleared before the argument is
    // read.
    size_t first = argument.find(u'"');
    size_t second = first == std::u16string::npos ? first : argument.find(u'"', first + 1);
    if (second != std::u16string::npos)
        folder = argument.substr(first + 1, second - first - 1);
    size_t third = second == std::u16string::npos ? second : argument.find(u'"', second + 1);
    rest = third == std::u16string::npos ? argument : argument.substr(third);
}

uintptr_t ParseClientWindowArgument(const std::u16string& argument)
{
    // Window handles are 32-bit values on both Windows widths.
    uint64_t value = 0;
    size_t i = 0;
    while (i < argument.size() && argument[i] >= u'0' && argument[i] <= u'9') {
        value = value * 10 + static_cast<uint64_t>(argument[i] - u'0');
        // Checked after every digit, so value is at most 4294967295 before the next multiplication
        // and cannot overflow 64 bits. 4294967295 is accepted, 4294967296 gives 0, and "12ab"
        // gives 12.
        if (value > UINT32_MAX)
            return 0;
        ++i;
    }
    return static_cast<uintptr_t>(value);
}

KbChoice ChooseKbPackage(int major, int minor, bool workstation, bool is64Bit)
{
    KbChoice choice;
    // Only 6.x systems have a package here, and 32-bit servers have none. A 64-bit 6.1 workstation
    // gets Windows6.1-KB2999226-x64.msu; version 6.0 falls through to the empty choice.
    if (major != 6 || (!is64Bit && !workstation))
        return choice;
    const char* prefix = nullptr;
    if (minor == 1)
        prefix = "Windows6.1";
    else if (minor == 2)
        prefix = "Windows8-RT";
    else if (minor == 3)
        prefix = "Windows8.1";
    if (!prefix)
        return choice;
    choice.fileName = std::string(prefix) + "-KB2999226-" + (is64Bit ? "x64" : "x86") + ".msu";
    choice.server = !workstation;
    return choice;
}

std::string KbPackageUrl(const KbChoice& choice, const std::string& workstationBase,
                         const std::string& serverBase)
{
    const std::string& base = choice.server ? serverBase : workstationBase;
    if (choice.fileName.empty() || base.empty())
        return std::string();
    // Joined as they are, so the configured base must bring its own trailing separator.
    return base + choice.fileName;
}

const std::vector<const char16_t*>& UcrtProbeLibraries()
{
    // Built on the first call and kept for the life of the program, so callers may hold on to the
    // reference.
    static const std::vector<const char16_t*> libraries = {
        u"api-ms-win-crt-runtime-l1-1-0.dll",
        u"api-ms-win-crt-heap-l1-1-0.dll",
        u"api-ms-win-crt-string-l1-1-0.dll",
        u"api-ms-win-core-memory-l1-1-0.dll",
    };
    return libraries;
}

bool CifMatches(const std::string& content, uint32_t configCrc)
{
    // String equality includes the length, so content with a missing or an extra byte does not
    // match.
    return content == CifContent(configCrc);
}

std::string CifContent(uint32_t configCrc)
{
    // Sized up front so that zero bytes count as content. A CRC of 0x12345678 gives the bytes 78
    // 56 34 12.
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((configCrc >> (8 * i)) & 0xFF);
    return bytes;
}

std::u16string RegPathParent(const std::u16string& regPath)
{
    size_t last = regPath.rfind(u'\\');
    // A path without a parent comes back unchanged, not empty; Software\A\B gives Software\A.
    if (last == std::u16string::npos || last == 0)
        return regPath;
    return regPath.substr(0, last);
}

std::u16string AppIdText(const std::u16string& fullName, uint32_t crc)
{
    char number[16];
    // The cast makes a CRC of 0xFFFFFFFF read as -1. The longest text, -2147483648, takes 12
    // characters with its terminator and fits the buffer.
    std::snprintf(number, sizeof(number), "%d", static_cast<int32_t>(crc));
    return u"AppID_" + fullName + u"_" + Utf8ToUtf16(number);
}

std::u16string AppIdArgument(const std::u16string& appId)
{
    return u" -appID \"" + appId + u"\"";
}

std::u16string VirtualStoreFolder(const std::u16string& localAppData,
                                  const std::u16string& canonicalInstallFolder)
{
    // Four characters is the least that can name a folder below a drive root, such as C:\A.
    if (canonicalInstallFolder.size() < 4 || localAppData.size() < 4)
        return std::u16string();
    size_t colon = canonicalInstallFolder.find(u':');
    if (colon == std::u16string::npos)
        return std::u16string();
    size_t restStart = colon + 1;
    if (restStart < canonicalInstallFolder.size() && canonicalInstallFolder[restStart] == u'\\')
        ++restStart;
    std::u16string rest = canonicalInstallFolder.substr(restStart);
    while (!rest.empty() && rest.back() == u'\\')
        rest.pop_back();
    if (rest.empty() || HasDotDotComponent(rest) || HasDotDotComponent(localAppData))
        return std::u16string();
    std::u16string base = localAppData;
    while (!base.empty() && base.back() == u'\\')
        base.pop_back();
    return base + u"\\VirtualStore\\" + rest;
}
