#pragma once
// Records that travel between the clients, the transport thread and WinINet's threads.
#include <cstdint>
#include <string>

#include "foundation/buffer.h"

namespace NetEx {

enum NetMessage {
    eNetMessage_SetLogTimeZone = 0x400,
    eNetMessage_QueryStatistics = 0x401,
    eNetMessage_DetachClient = 0x402,
    eNetMessage_OpenSession = 0x403,
    eNetMessage_CloseSession = 0x404,
    eNetMessage_SetLogSettings = 0x405,
    eNetMessage_CreateContext = 0x406,
    eNetMessage_ModifyContext = 0x407,
    eNetMessage_DestroyContext = 0x408,
    eNetMessage_SendRequest = 0x409,
    eNetMessage_CancelRequest = 0x40A,
    eNetMessage_InternetStatus = 0x40C,
};

enum NetErrorKind {
    eNetError_SessionClosed = 1,
    eNetError_ContextCreation = 2,
    eNetError_ContextNotFound = 3
};

constexpr int kNoRequestId = static_cast<int>(0x80000000u);
constexpr int kErrorInternetHandleExists = 12036;

struct TransportSettings {
    std::string agent;
    int accessType = 0; // INTERNET_OPEN_TYPE_PRECONFIG
    std::string proxy;
    std::string proxyBypass;
};

struct TransportLogSettings {
    bool enabled = false;
    bool flush = false;
    std::string directory; // ends in "\"
    CBuffer key; // empty: plain-text logs
    int bufferSize = 0;
    int maxWrite = 0;
};

struct NetErrorRecord {
    int kind = 0;
    int error = 0;
    int reserved = 0;
    int contextId = 0;
    int requestId = kNoRequestId;
    uintptr_t requestUserData = 0; // the user data of the request concerned; 0 when none
};

struct NetStatisticsRecord {
    uint64_t bytesSent = 0;
    uint64_t bytesReceived = 0;
    uint8_t reserved[16] = {};
};

struct InternetStatusRecord {
    void* handle = nullptr;
    uintptr_t context = 0;
    int status = 0;
    CBuffer info;
    int64_t postedAtUs = 0; // when WinINet's thread posted it (NetClockUs)
};

struct CancelRequestRecord {
    int contextId = 0;
    int requestId = 0;
};

} // namespace NetEx
