/*
 * Builds message and log texts by joining labels, numbers and answer bodies, with no state of its
 * own. TrimSystemMessage prepares a system message for ComposeFailureText, which picks its layout
 * by whether that message is empty. FillNumbers scans the language string itself and hands
 * snprintf only fixed formats, so a faulty translation can't make it read a missing argument.
 */
#include "launcher/download/failure_texts.h"

#include "launcher/download/retry_rules.h"

#include <cstdio>

namespace {

std::u16string Number(long long value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

std::u16string StatusAndError(const FailureLabels& labels, int status, int error)
{
    return u"\n" + labels.status + u": " + Number(status) + u"\n" + labels.error + u": " +
           Number(error);
}

bool IsTrailingSpace(char16_t c)
{
    return c == u'\r' || c == u'\n' || c == u' ' || c == u'\t';
}

} // namespace

std::u16string TrimSystemMessage(const std::u16string& text)
{
    size_t end = text.size();
    // Zero characters are dropped along with blanks, in any mix. A text of nothing else becomes
    // empty, which ComposeFailureText takes as no system message.
    while (end > 0 && (IsTrailingSpace(text[end - 1]) || text[end - 1] == 0))
        --end;
    return text.substr(0, end);
}

std::u16string ComposeFailureText(const FailureLabels& labels, int source, int error, int status,
                                  const std::u16string& body, bool busy,
                                  const std::u16string& systemMessage)
{
    // A system message takes precedence: source, body and busy are not looked at then.
    if (!systemMessage.empty()) {
        return labels.failed + StatusAndError(labels, status, error) + u"\n \n" + labels.details +
               u":\n" + systemMessage;
    }
    std::u16string detail;
    // Tested before the body, so an answer body never replaces the system update's own text.
    if (source == kSourceSystemUpdate)
        detail = labels.systemUpdateFailed;
    else if (!body.empty() && !busy)
        detail = body;
    else
        detail = labels.failed;
    return detail + StatusAndError(labels, status, error);
}

std::u16string ComposeBusyText(bool parsed, const std::u16string& text, bool timeShown,
                               const std::u16string& unparsedText, const std::u16string& noEndText)
{
    std::u16string result = parsed ? text : unparsedText;
    // An unparsed answer gets the extra line whatever timeShown says.
    if (!parsed || !timeShown)
        result += u"\n\n" + noEndText;
    return result;
}

std::u16string FillNumbers(const std::u16string& format, const std::vector<double>& values)
{
    std::u16string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        const char16_t c = format[i];
        // A "%" at the very end has no kind after it and is copied as text.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const char16_t kind = format[i + 1];
        if (kind == u'%') {
            out += u'%';
            ++i;
            continue;
        }
        // Stays -1 when the conversion is not recognised; length counts the format characters the
        // conversion takes up, "%" included.
        int decimals = -1;
        size_t length = 2;
        if (kind == u'd' || kind == u'i' || kind == u'u') {
            decimals = 0;
        } else if (kind == u'f') {
            // Six decimals are what printf gives a plain "%f".
            decimals = 6;
        } else if (kind == u'.' && i + 3 < format.size() && format[i + 2] >= u'0' &&
                   format[i + 2] <= u'9' && format[i + 3] == u'f') {
            decimals = format[i + 2] - u'0';
            length = 4;
        }
        // Only the "%" is copied and no value is used up; the following characters go through the
        // loop as plain text. "%s %d" with the value 5 gives "%s 5".
        if (decimals < 0 || next >= values.size()) {
            out += c;
            continue;
        }
        char text[64];
        const double value = values[next++];
        // The integer kinds drop the fraction: "%.1f/%d%%" with 2.5 and 7.9 gives "2.5/7%". Output
        // longer than the buffer is cut by snprintf.
        if (kind == u'f' || kind == u'.')
            std::snprintf(text, sizeof text, "%.*f", decimals, value);
        else
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        for (const char* p = text; *p; ++p)
            out += static_cast<char16_t>(*p);
        // The loop's own ++i steps over the last character of the conversion.
        i += length - 1;
    }
    return out;
}

std::string NetworkErrorLog(const std::string& request, int error, const std::string& errorText,
                            int status)
{
    return "Network error, Request: " + request +
           "\n  .. System error code: " + std::to_string(error) + ", " + errorText +
           "\n  .. Http error code: " + std::to_string(status);
}
