/*
 * Builds a command line in which each text value stands in double quotes and the numeric id comes
 * last without them. A value is checked in full before its first character is appended, and the
 * whole line grows in a local string, so a refusal leaves the caller's string as it was.
 */
#include "update/actions/command_line.h"

bool AppendQuotedArgument(std::u16string& commandLine, const std::u16string& value)
{
    for (char16_t c : value) {
        if (c == u'"' || c < 0x20 || c == 0x7F)
            return false;
    }
    commandLine += u'"';
    size_t trailingBackslashes = 0;
    for (char16_t c : value)
        trailingBackslashes = c == u'\\' ? trailingBackslashes + 1 : 0;
    commandLine += value;
    // Without quotes inside, only the backslashes in front of the closing quote need doubling.
    commandLine.append(trailingBackslashes, u'\\');
    commandLine += u'"';
    return true;
}

bool BuildSetLongNameCommandLine(const std::u16string& programCopy,
                                 const SetLongNameArguments& args, std::u16string& commandLine)
{
    std::u16string line;
    if (!AppendQuotedArgument(line, programCopy))
        return false;
    line += u" /setlongname";
    const std::u16string* values[] = {&args.folder,      &args.newFolder,  &args.oldShortName,
                                      &args.oldLongName, &args.oldRegPath, &args.oldIconName};
    for (const std::u16string* v : values) {
        line += u' ';
        if (!AppendQuotedArgument(line, *v))
            return false;
    }
    line += u' ';
    const std::string id = std::to_string(args.id);
    line.append(id.begin(), id.end());
    // The limit includes the terminating null, so 32766 characters are the most that pass.
    if (line.size() >= kMaxCommandLineChars)
        return false;
    commandLine.swap(line);
    return true;
}
