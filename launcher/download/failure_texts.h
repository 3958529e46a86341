#pragma once
// The texts a failed request leaves for the retry message: the failure text with the HTTP
// status and the error number, the system's own message for the error, and the busy text of a
// 502/503 answer. Language strings are labels joined here; none is used as a format.
#include <string>
#include <vector>

// The language strings the texts are made of.
struct FailureLabels {
    std::u16string failed; // 26: "Connection failed" or the like
    std::u16string status; // 27: "HTTP status"
    std::u16string error; // 28: "Error code"
    std::u16string details; // 29: "Details"
    std::u16string systemUpdateFailed; // 116
};

// A system message without its line end and trailing blanks (any length, also none).
std::u16string TrimSystemMessage(const std::u16string& text);

// The failure text: with a system message, "<26>\n<27>: <status>\n<28>: <error>\n \n<29>:\n<msg>";
// without one, "<detail>\n<27>: <status>\n<28>: <error>" where the detail is string 116 for the
// operating-system update, else the answer body when there is one and it is no busy answer,
// else string 26.
std::u16string ComposeFailureText(const FailureLabels& labels, int source, int error, int status,
                                  const std::u16string& body, bool busy,
                                  const std::u16string& systemMessage);

// The busy text: the parsed text, or string 32 when the answer could not be parsed; an empty
// line and string 33 follow when no end of the maintenance was given.
std::u16string ComposeBusyText(bool parsed, const std::u16string& text, bool timeShown,
                               const std::u16string& unparsedText, const std::u16string& noEndText);

// A language string with numbers in it: "%d", "%i", "%u", "%f" and "%.Nf" (N one digit) take
// the values in order, "%%" is "%"; any other "%" and the conversions beyond the values stay
// as written, so no language string can read what was not given.
std::u16string FillNumbers(const std::u16string& format, const std::vector<double>& values);

// The network error lines of the log.
std::string NetworkErrorLog(const std::string& request, int error, const std::string& errorText,
                            int status);
