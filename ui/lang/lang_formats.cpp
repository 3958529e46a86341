/*
 * Checks that a language's printf-style texts take the arguments their callers pass, and replaces
 * those that do not. CheckLangFormats walks the rule table, reduces each text to a string of
 * conversion letters with FormatConversions and compares that with the expected one. A mismatch
 * would make a caller's formatting read arguments of the wrong type or number, so the text is
 * swapped for a fallback or escaped, and logged.
 */
#include "ui/lang/lang_formats.h"

#include "foundation/log_writer.h"
#include "foundation/utf_text.h"
#include "ui/lang/launcher_lang.h"

#include <cstdio>
#include <cstring>

// Gives one letter per argument, in order: "%.0f KB / %.0f KB" yields "ff" and "%d%s" yields "ds",
// while "%%" adds nothing. On false, conversions may hold the letters found so far. A "*" width is
// refused, as it would take an extra argument.
bool FormatConversions(const std::string& format, std::string& conversions)
{
    conversions.clear();
    size_t i = 0;
    const size_t size = format.size();
    while (i < size) {
        if (format[i] != '%') {
            ++i;
            continue;
        }
        ++i;
        if (i >= size)
            return false;
        if (format[i] == '%') {
            ++i;
            continue;
        }
        while (i < size && std::strchr("-+ #0", format[i]) != nullptr)
            ++i;
        while (i < size && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < size && format[i] == '.') {
            ++i;
            while (i < size && format[i] >= '0' && format[i] <= '9')
                ++i;
        }
        bool longModifier = false;
        if (i < size && format[i] == 'l') {
            longModifier = true;
            ++i;
        }
        if (i >= size)
            return false;
        const char c = format[i++];
        // The int conversions share the letter d, so "%x" passes where "%d" is expected. "%ld" is
        // refused because it reads a long, while "%lf" means the same as "%f".
        if (!longModifier && (c == 'd' || c == 'i' || c == 'u' || c == 'x' || c == 'X'))
            conversions.push_back('d');
        else if (c == 'f' || c == 'F' || c == 'e' || c == 'E' || c == 'g' || c == 'G')
            conversions.push_back('f');
        else if (c == 's')
            conversions.push_back('s');
        else
            return false;
    }
    return true;
}

// A joinedNumber of -1 marks a text checked alone; a joined rule has no fallback, since its texts
// are escaped instead.
const std::vector<LangFormatRule>& LangFormatRules()
{
    // The callers: 4 and 5 download progress in kilobytes, 8 the tray tooltip's percent,
    // 16 and 17 unpack and assistant progress (percent and "%"), 23 and 110 the full name in
    // a message, 37 the attempt number, 41 the step text (shown, total), 20 + line feed + 39
    // the unpack error with the file name.
    static const std::vector<LangFormatRule> rules = {
        {4, -1, "ff", "%.0f KB / %.0f KB"},
        {5, -1, "f", "%.0f KB"},
        {8, -1, "f", "%.0f%%"},
        {16, -1, "ds", "%d%s"},
        {17, -1, "ds", "%d%s"},
        {23, -1, "s", "%s"},
        {37, -1, "d", "#%d"},
        {41, -1, "dd", "%d/%d"},
        {110, -1, "s", "%s"},
        {20, 39, "s", nullptr},
    };
    return rules;
}

std::string EscapeFormatText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        escaped.push_back(c);
        if (c == '%')
            escaped.push_back('%');
    }
    return escaped;
}

namespace {

void LogReplaced(CLogImplW* log, const CLauncherLang& lang, int32_t number)
{
    if (log == nullptr)
        return;
    char line[160];
    // Cutting the code to 40 characters leaves room in the buffer for the number and the rest of
    // the sentence.
    std::snprintf(line, sizeof(line), "Language %s: string %d is not a valid format, default used",
                  lang.Code().substr(0, 40).c_str(), static_cast<int>(number));
    log->Write(Utf8ToUtf16(line).c_str(), true);
}

// Order counts: "%s%d" yields "sd" and does not match "ds".
bool Matches(const std::string& format, const char* expected)
{
    std::string conversions;
    return FormatConversions(format, conversions) && conversions == expected;
}

} // namespace

int CheckLangFormats(CLauncherLang& lang, CLogImplW* log)
{
    int replaced = 0;
    for (const LangFormatRule& rule : LangFormatRules()) {
        // A language with fewer strings than the rule's number has nothing to check.
        if (rule.number < 0 || static_cast<size_t>(rule.number) >= lang.StringCount())
            continue;
        if (rule.joinedNumber < 0) {
            if (Matches(lang.String(rule.number), rule.conversions))
                continue;
            lang.ReplaceString(rule.number, rule.fallback);
            LogReplaced(log, lang, rule.number);
            ++replaced;
            continue;
        }
        const std::string joined = lang.String(rule.number) + "\n" + lang.String(rule.joinedNumber);
        if (Matches(joined, rule.conversions))
            continue;
        // Both texts stay readable; the argument goes after the second one.
        lang.ReplaceString(rule.number, EscapeFormatText(lang.String(rule.number)));
        // Once escaped, neither text has a conversion left, so the appended "%s" is the single one
        // and the pair yields "s" as the rule expects. A text "50%" becomes "50%%" and still
        // prints as "50%".
        lang.ReplaceString(rule.joinedNumber,
                           EscapeFormatText(lang.String(rule.joinedNumber)) + " %s");
        LogReplaced(log, lang, rule.number);
        // A joined pair counts as one replacement, although two strings change.
        ++replaced;
    }
    return replaced;
}
