#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CLauncherLang;
class CLogImplW;

// Language strings that the program uses as printf formats. A translator's text is outside
// input: a conversion the caller does not pass ("%s" where an integer comes, "%n") would read
// or write what it must not. Each such string is checked when its table loads.

// The conversions of a format in order, one letter each: 'd' integer, 'f' floating point,
// 's' text. False when the format holds anything else: '*' widths, positional arguments,
// length modifiers other than "l" before s or f, "%n", or a "%" at the end.
bool FormatConversions(const std::string& format, std::string& conversions);

struct LangFormatRule {
    int32_t number; // the string used as the format
    int32_t joinedNumber; // -1, or the string appended after a line feed to form the format
    const char* conversions; // what the caller passes, one letter per argument
    const char* fallback; // put in place of a format that does not match
};

const std::vector<LangFormatRule>& LangFormatRules();

// Checks every rule against the language's strings (strings the table does not hold are not
// checked). A mismatch puts the rule's safe default in place and writes a log line. Returns the
// number of strings replaced.
int CheckLangFormats(CLauncherLang& lang, CLogImplW* log);

// For the joined format: the text with each "%" doubled, so that it prints as written.
std::string EscapeFormatText(const std::string& text);
