#pragma once
// Names of connection contexts and their request logs, and the entries written to those logs.
// Values that could carry secrets (cookies, Authorization headers, URL user-info) are redacted.
#include <cstdint>
#include <string>

class CLog;

namespace NetEx {

extern const char kLabelUrl[]; // "Url:  "
extern const char kLabelId[]; // "Id:   "
extern const char kLabelArgs[]; // "Args: "
extern const char kLabelTimeout[];
extern const char kLabelBlock[];
extern const char kLabelPath[];
extern const char kLabelType[];
extern const char kLabelSize[];
extern const char kLabelHttx[];

// "Httx.<name>", or "Httx.Context<id>" without a name.
std::string FormatContextName(const std::string& name, int id);
// Bytes 0-31, 0x7F-0xFF and " * / : < > ? \ | become "-".
std::string SanitizeLogName(const std::string& name);
// "<pid>.<sanitised context name>.log"
std::string ContextLogFileName(uint32_t processId, const std::string& contextName);
// "Winsock error", "WinInet error" or "Error".
const char* NetErrorCategory(uint32_t error);
// Verb index to its text; null outside 0-3.
const char* VerbText(int verb);

// Entries. Each begins with its title line and ends with the log's entry end.
void LogCreatingContext(CLog& log, const std::string& url, int id, const std::string& args,
                        int timeout, uint32_t blockBound);
void LogModifyingContext(CLog& log, const std::string& args, int timeout, uint32_t blockBound);
void LogDestroyingContext(CLog& log);
void LogSendingRequest(CLog& log, const std::string& path, int verb, int id,
                       const std::string& cookies, const std::string& headers,
                       const std::string& body, const std::string& maskPattern,
                       const std::string& maskReplacement);
void LogRequestProgress(CLog& log, const std::string& path, int id, int size);
void LogRequestCompleted(CLog& log, const std::string& path, int id);
void LogRequestDataReceived(CLog& log, const std::string& path, int id, int status,
                            const std::string& headers, const std::string& body);
void LogCancelingRequest(CLog& log, const std::string& path, int id);
void LogRequestRedirected(CLog& log, const std::string& url, int id);
// Error lines after the preceding entry: "Failed" for -1, else "<category> <n>:" and the message.
void LogNetErrorLines(CLog& log, int32_t error, const std::string& message);

} // namespace NetEx
