#pragma once
// Command lines for programs the launcher starts, quoted so that CommandLineToArgvW gives back
// exactly the values written.
#include <cstdint>
#include <string>

// The longest command line CreateProcessW accepts.
constexpr size_t kMaxCommandLineChars = 32767;

// Appends one value in double quotes; backslashes before the closing quote are doubled. Values
// holding a double quote or a control character are refused (false, nothing appended).
bool AppendQuotedArgument(std::u16string& commandLine, const std::u16string& value);

struct SetLongNameArguments {
    std::u16string folder; // installation being renamed
    std::u16string newFolder;
    std::u16string oldShortName;
    std::u16string oldLongName;
    std::u16string oldRegPath; // may be empty
    std::u16string oldIconName; // may be empty
    uint32_t id = 0;
};

// "<copy>" /setlongname "<folder>" "<new>" "<short>" "<long>" "<regpath>" "<icon>" <id>
bool BuildSetLongNameCommandLine(const std::u16string& programCopy,
                                 const SetLongNameArguments& args, std::u16string& commandLine);
