/*
 * Writes the network library's log entries, from a context's creation and changes to the sending,
 * progress, answer, redirect or failure of its requests. An entry opens with a title, adds
 * labelled lines and optional blocks through the small helpers, and closes with EndEntry; the
 * network error lines have no title of their own. Context and redirect URLs, cookies and header
 * blocks pass through the redaction functions on the way. The functions keep no state and write to
 * the log they are given. Context names, log file names and verb texts are also made here.
 */
#include "net/request_log.h"

#include <cstdio>
#include <cstring>

#include "foundation/connection_log.h"
#include "foundation/log_redact.h"
#include "net/mask_pattern.h"

namespace NetEx {

// Each label is padded to six characters so that the values line up in one column.
const char kLabelUrl[] = "Url:  ";
const char kLabelId[] = "Id:   ";
const char kLabelArgs[] = "Args: ";
const char kLabelTimeout[] = "T/o:  ";
const char kLabelBlock[] = "BGS:  ";
const char kLabelPath[] = "Path: ";
const char kLabelType[] = "Type: ";
const char kLabelSize[] = "Size: ";
const char kLabelHttx[] = "Httx: ";

namespace {

void WriteText(CLog& log, const char* text)
{
    log.Write(text, static_cast<uint32_t>(std::strlen(text)));
}

// Writes by counted length, so zero bytes inside the string reach the log as well.
void WriteText(CLog& log, const std::string& text)
{
    log.Write(text.data(), static_cast<uint32_t>(text.size()));
}

void TextLine(CLog& log, const char* label, const std::string& text)
{
    WriteText(log, label);
    WriteText(log, text);
    WriteText(log, "\r\n");
}

// Unlike TextLine, adds no line break of its own after the value.
void NumberLine(CLog& log, const char* label, int64_t value)
{
    WriteText(log, label);
    log.WriteInt(value);
}

void Title(CLog& log, const char* title)
{
    log.WriteTitle(title, 0);
}

void Block(CLog& log, const char* name, const std::string& text)
{
    // An empty text leaves out the block's name too, so no bare heading appears.
    if (text.empty())
        return;
    WriteText(log, name);
    WriteText(log, "\r\n");
    WriteText(log, text);
    WriteText(log, "\r\n");
}

void Body(CLog& log, const std::string& body)
{
    if (body.empty())
        return;
    // This is the size of the text as logged: for a sent body, the size after masking, which can
    // differ from what went over the network.
    NumberLine(log, kLabelSize, static_cast<int64_t>(body.size()));
    Block(log, "Data:", body);
}

std::string MaskBody(const std::string& body, const std::string& pattern,
                     const std::string& replacement)
{
    // No pattern means no masking. With a pattern that cannot be applied the result is empty, and
    // Body then writes nothing rather than the unmasked text.
    if (pattern.empty())
        return body;
    std::string masked;
    ReplaceMatches(body, pattern, replacement, masked); // empty when the mask cannot be applied
    return masked;
}

} // namespace

// The name "main" gives "Httx.main"; without a name, id 3 gives "Httx.Context3".
std::string FormatContextName(const std::string& name, int id)
{
    if (!name.empty())
        return "Httx." + name;
    return "Httx.Context" + std::to_string(id);
}

std::string SanitizeLogName(const std::string& name)
{
    std::string out = name;
    for (char& c : out) {
        // The unsigned copy makes bytes from 0x80 up compare as large values, so each byte of a
        // non-ASCII character becomes a dash. Different names can end up equal: "a/b" and "a:b"
        // both give "a-b".
        const unsigned char b = static_cast<unsigned char>(c);
        if (b < 0x20 || b >= 0x7F || std::strchr("\"*/:<>?\\|", c))
            c = '-';
    }
    return out;
}

std::string ContextLogFileName(uint32_t processId, const std::string& contextName)
{
    // Process 1234 and context "Httx.a/b" give "1234.Httx.a-b.log"; the number keeps processes
    // running at the same time apart.
    return std::to_string(processId) + "." + SanitizeLogName(contextName) + ".log";
}

const char* NetErrorCategory(uint32_t error)
{
    // Both ranges include their ends: 10054 is a Winsock error, 12031 a WinInet error, and 997
    // falls through to the plain word.
    if (error >= 10000 && error <= 11999)
        return "Winsock error";
    if (error >= 12000 && error <= 12174)
        return "WinInet error";
    return "Error";
}

const char* VerbText(int verb)
{
    // The order has to match RequestVerb, whose values are the indexes. Callers must handle the
    // null returned for other numbers.
    static const char* const kVerbs[] = {"GET", "POST", "DELETE", "HEAD"};
    return verb >= 0 && verb < 4 ? kVerbs[verb] : nullptr;
}

void LogCreatingContext(CLog& log, const std::string& url, int id, const std::string& args,
                        int timeout, uint32_t blockBound)
{
    Title(log, "Creating context");
    TextLine(log, kLabelUrl, RedactUrlUserInfo(url));
    NumberLine(log, kLabelId, id);
    TextLine(log, kLabelArgs, args);
    NumberLine(log, kLabelTimeout, timeout);
    NumberLine(log, kLabelBlock, blockBound);
    log.EndEntry();
}

void LogModifyingContext(CLog& log, const std::string& args, int timeout, uint32_t blockBound)
{
    Title(log, "Modifying context");
    TextLine(log, kLabelArgs, args);
    NumberLine(log, kLabelTimeout, timeout);
    NumberLine(log, kLabelBlock, blockBound);
    log.EndEntry();
}

void LogDestroyingContext(CLog& log)
{
    Title(log, "Destroying context");
    log.WriteTitle(nullptr, 0);
    log.EndEntry();
}

void LogSendingRequest(CLog& log, const std::string& path, int verb, int id,
                       const std::string& cookies, const std::string& headers,
                       const std::string& body, const std::string& maskPattern,
                       const std::string& maskReplacement)
{
    Title(log, "Sending request >>>");
    TextLine(log, kLabelPath, path);
    const char* verbText = VerbText(verb);
    TextLine(log, kLabelType, verbText ? verbText : "");
    NumberLine(log, kLabelId, id);
    Block(log, "Cookie:", RedactCookieText(cookies));
    Block(log, "Header:", RedactHeaderBlock(headers));
    // The body is masked before it is handed on, so both the size line and the data come from the
    // masked text.
    Body(log, MaskBody(body, maskPattern, maskReplacement));
    log.EndEntry();
}

void LogRequestProgress(CLog& log, const std::string& path, int id, int size)
{
    Title(log, "Request progress");
    TextLine(log, kLabelPath, path);
    NumberLine(log, kLabelId, id);
    NumberLine(log, kLabelSize, size);
    log.EndEntry();
}

void LogRequestCompleted(CLog& log, const std::string& path, int id)
{
    Title(log, "Request completed");
    TextLine(log, kLabelPath, path);
    NumberLine(log, kLabelId, id);
    log.EndEntry();
}

void LogRequestDataReceived(CLog& log, const std::string& path, int id, int status,
                            const std::string& headers, const std::string& body)
{
    Title(log, "Request data received <<<");
    TextLine(log, kLabelPath, path);
    NumberLine(log, kLabelId, id);
    NumberLine(log, kLabelHttx, status);
    Block(log, "Header:", RedactHeaderBlock(headers));
    Body(log, body);
    log.EndEntry();
}

void LogCancelingRequest(CLog& log, const std::string& path, int id)
{
    Title(log, "Canceling request");
    TextLine(log, kLabelPath, path);
    NumberLine(log, kLabelId, id);
    log.EndEntry();
}

void LogRequestRedirected(CLog& log, const std::string& url, int id)
{
    Title(log, "Request redirected");
    std::string text = url;
    // The text is written by its counted length, so zero bytes at its end would otherwise land in
    // the log.
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    TextLine(log, kLabelUrl, RedactUrlUserInfo(text));
    NumberLine(log, kLabelId, id);
    log.EndEntry();
}

void LogNetErrorLines(CLog& log, int32_t error, const std::string& message)
{
    // Zero means no error and writes nothing, not even the end of an entry. For -1 the message is
    // left out.
    if (error == 0)
        return;
    if (error == -1) {
        WriteText(log, "Failed\r\n");
    } else {
        char line[64];
        // The number is printed unsigned, so -2 would appear as 4294967294. The longest line takes
        // 27 characters, well within the 64.
        const uint32_t number = static_cast<uint32_t>(error);
        std::snprintf(line, sizeof line, "%s %u:\r\n", NetErrorCategory(number), number);
        WriteText(log, line);
        WriteText(log, message);
    }
    log.EndEntry();
}

} // namespace NetEx
