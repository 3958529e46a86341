/*
 * Converts and assembles the strings for paths, uninstall entries and launcher arguments, without
 * touching the system. Some functions are pairs that must change together: the quoting written by
 * UninstallString is what CutDesktopLinkPath later takes apart.
 */
#include "assistant/assistant_texts.h"

#include <limits>

std::u16string Ascii16(const char* text)
{
    std::u16string out;
    // The step through unsigned char stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (; *text; ++text)
        out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    return out;
}

std::u16string Number16(int64_t value)
{
    return Ascii16(std::to_string(value).c_str());
}

std::u16string FoldAscii(const std::u16string& text)
{
    std::u16string out = text;
    for (char16_t& c : out) {
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return out;
}

bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b)
{
    return FoldAscii(a) == FoldAscii(b);
}

std::u16string FileNamePart(const std::u16string& path)
{
    size_t pos = path.rfind(u'\\');
    if (pos == std::u16string::npos || pos == 0)
        return std::u16string();
    return path.substr(pos + 1);
}

std::u16string DirectoryPart(const std::u16string& path)
{
    size_t pos = path.rfind(u'\\');
    if (pos == std::u16string::npos || pos == 0)
        return std::u16string();
    return path.substr(0, pos);
}

std::u16string AssistantLogPath(const std::u16string& modulePath)
{
    return modulePath + u".log";
}

int64_t ParseWindowArgument(const std::u16string& argument)
{
    size_t i = 0;
    bool negative = false;
    if (i < argument.size() && argument[i] == u'-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (; i < argument.size() && argument[i] >= u'0' && argument[i] <= u'9'; ++i) {
        value = value * 10 + (argument[i] - u'0');
        // Tested after each digit, so the value stays far below the int64_t limit however long the
        // argument is. "4294967296" gives 0, and "12x" stops at the x and gives 12.
        if (value > std::numeric_limits<uint32_t>::max())
            return 0;
    }
    if (negative) {
        // The negative side reaches one further than the positive 32-bit signed range:
        // "-2147483648" is accepted, "-2147483649" gives 0.
        if (value > static_cast<int64_t>(1) << 31)
            return 0;
        return -value;
    }
    return value;
}

std::u16string UninstallKeyName(const std::u16string& fullName, int slot)
{
    // Unlike the display name, the key name carries the number for slot 0 as well: "Name 0".
    return fullName + u" " + Number16(slot);
}

std::u16string UninstallKeyPath(const std::u16string& keyName)
{
    return u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + keyName;
}

std::u16string UninstallDisplayName(const std::u16string& fullName, int slot)
{
    if (slot == 0)
        return fullName;
    // Shown numbers start at 2 for the second installation: slot 1 gives "Name (2)".
    return fullName + u" (" + Number16(static_cast<int64_t>(slot) + 1) + u")";
}

std::u16string UninstallString(const std::u16string& launcherPath,
                               const std::u16string& desktopLink)
{
    return u"\"" + launcherPath + u"\" /uninstall \"" + desktopLink + u"\"";
}

std::u16string DisplayIconValue(const std::u16string& launcherPath)
{
    return u"\"" + launcherPath + u"\",0";
}

bool CutDesktopLinkPath(const std::u16string& uninstallString, std::u16string& link)
{
    size_t quotes[4];
    size_t found = 0;
    for (size_t i = 0; i < uninstallString.size() && found < 4; ++i) {
        if (uninstallString[i] == u'"')
            quotes[found++] = i;
    }
    if (found < 4)
        return false;
    // For "a" /uninstall "b" the quotes stand at 0, 2, 15 and 17, so one character is taken from
    // position 16, the b. With fewer than four quotes link is left untouched.
    link = uninstallString.substr(quotes[2] + 1, quotes[3] - quotes[2] - 1);
    return true;
}

std::array<std::u16string, 5> ParseRenameValues(const std::u16string& argument)
{
    std::array<std::u16string, 5> values;
    size_t pos = 0;
    // Values are told apart by position alone, so an empty one must still be sent as a pair of
    // quotes. The first missing quote ends the search and leaves the remaining values empty.
    for (auto& value : values) {
        size_t open = argument.find(u'"', pos);
        if (open == std::u16string::npos)
            break;
        size_t close = argument.find(u'"', open + 1);
        if (close == std::u16string::npos)
            break;
        value = argument.substr(open + 1, close - open - 1);
        pos = close + 1;
    }
    return values;
}
