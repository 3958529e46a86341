/*
 * Wraps a value in quotes, escaped so that Microsoft C runtime argument parsing restores it; plain
 * values pass unchanged unless always is set.
 */
#include "foundation/argv_quote.h"

std::u16string QuoteArgvArgument(const std::u16string& value, bool always)
{
    const bool needsQuotes =
        always || value.empty() || value.find_first_of(u" \t\"") != std::u16string::npos;
    if (!needsQuotes)
        return value;
    std::u16string out = u"\"";
    size_t backslashes = 0;
    for (char16_t c : value) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // One backslash before a quote becomes 1 * 2 + 1 = 3; before other characters backslashes
        // stay single.
        if (c == u'"')
            out.append(backslashes * 2 + 1, u'\\');
        else
            out.append(backslashes, u'\\');
        out += c;
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so that they stay backslashes.
    out.append(backslashes * 2, u'\\');
    out += u'"';
    return out;
}
