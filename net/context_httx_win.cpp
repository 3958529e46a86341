/*
 * Runs HTTP requests over one WinINet connection and keeps those in flight in m_requests.
 * ExecuteRequest merges a request with the base URL and sends it; completion records then arrive
 * through OnRequestNotification, ContinueRequest reads on until the answer is done, and Finish
 * hands the request to the client. Open has to come first, as it creates the connection, the
 * optional log and the byte counting. A request is off the list before the client gets it, and
 * without a client it is deleted here.
 */
#include "net/context_httx_win.h"

#include <algorithm>

#include "foundation/clocks.h"
#include "foundation/connection_log.h"
#include "net/net_client_win.h"
#include "net/net_transport_win.h"
#include "net/request_httx.h"
#include "net/request_log.h"
#include "net/wininet_functions_win.h"

namespace NetEx {

namespace {

constexpr uint32_t kUtf8BomSize = 3;
constexpr uint32_t kCipheredHeaderSize = 8;

// Only trailing zero bytes are removed, so that a counted terminator does not end up in the log;
// zeros inside the text stay.
std::string BufferText(const CBuffer& buffer)
{
    std::string text;
    buffer.ToString(text);
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

// The user pointer must be the CHttxTransport that Open stored beside this function; the cast is
// unchecked.
void AddToSent(void* user, uint64_t bytes)
{
    static_cast<CHttxTransport*>(user)->AddBytesSent(bytes);
}

void AddToReceived(void* user, uint64_t bytes)
{
    static_cast<CHttxTransport*>(user)->AddBytesReceived(bytes);
}

// An answer that was refused, or cut off by a time limit, may have left bytes on its connection:
// none of them may become the start of the next answer on a reused connection.
bool IsAnswerRefusal(int error)
{
    // Bit 29 is the one Windows reserves for application-defined error codes, so system and
    // WinINet errors give false: 12002 is 0x2EE2 and has the bit clear.
    return (static_cast<uint32_t>(error) & 0x20000000u) != 0;
}

// WinINet's own errors have their texts in wininet.dll, not in the system table, hence the second
// lookup. The text is allocated by FormatMessageA and must be released with LocalFree. If neither
// lookup finds a text, the result is empty.
std::string SystemMessage(DWORD error)
{
    char* text = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    DWORD length =
        FormatMessageA(flags, nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0) {
        HMODULE wininet = GetModuleHandleA("wininet.dll");
        if (wininet)
            length = FormatMessageA(flags | FORMAT_MESSAGE_FROM_HMODULE, wininet, error, 0,
                                    reinterpret_cast<char*>(&text), 0, nullptr);
    }
    std::string message = length && text ? std::string(text, length) : std::string();
    if (text)
        LocalFree(text);
    return message;
}

} // namespace

// ---- CContextBase

CContextBase::~CContextBase() = default;

void CContextBase::Close()
{
    m_log.reset();
    m_client = nullptr;
    m_bytesSent = m_bytesReceived = 0;
    m_onSent = m_onReceived = nullptr;
    m_onSentUser = m_onReceivedUser = nullptr;
}

// The total is kept here and the same amount is passed to the callback, if one is set; zero bytes
// are not reported.
void CContextBase::CountSent(uint64_t bytes)
{
    m_bytesSent += bytes;
    if (m_onSent && bytes)
        m_onSent(m_onSentUser, bytes);
}

void CContextBase::CountReceived(uint64_t bytes)
{
    m_bytesReceived += bytes;
    if (m_onReceived && bytes)
        m_onReceived(m_onReceivedUser, bytes);
}

// ---- CContextHttx

CContextHttx::~CContextHttx()
{
    // In a destructor this call resolves to CContextHttx's own Close, so requests and connection
    // are released before the base class goes.
    Close();
}

// Only stores the settings; the connection is made in Open. A null name keeps the name already
// set.
void CContextHttx::Setup(int id, const char* name, const char* url, int timeout,
                         uint32_t blockBound)
{
    m_id = id;
    if (name)
        m_name = name;
    m_baseUrl.Parse(url);
    m_timeout = timeout;
    m_blockBound = blockBound;
}

void CContextHttx::SetUrl(const char* url)
{
    m_baseUrl.Parse(url);
}

void CContextHttx::SetArgs(const char* args)
{
    m_baseUrl.ParseArgs(args);
    m_baseUrl.MarkForRebuild();
}

int CContextHttx::IncrementCounter()
{
    return ++m_counter;
}

// Stops at zero, so a surplus call returns 0 and does not go negative.
int CContextHttx::DecrementCounter()
{
    if (m_counter > 0)
        --m_counter;
    return m_counter;
}

int CContextHttx::Open(CNetClient* client, CHttxTransport* transport)
{
    // The order matters: OpenContextLog reads the time zone from m_transport and builds its file
    // name from m_name, so both must be set before it is called.
    m_client = client;
    m_transport = transport;
    m_name = FormatContextName(m_name, m_id);
    const int logError = OpenContextLog(transport->LogSettings());
    if (logError != 0)
        transport->ReportLogFailure(m_name, logError); // networking goes on without it
    m_baseUrl.Rebuild();
    if (m_log)
        LogCreatingContext(*m_log, m_baseUrl.GetUrl(), m_id, m_baseUrl.GetArgText(), m_timeout,
                           m_blockBound);
    const std::string& host = m_baseUrl.GetHost();
    const std::string& user = m_baseUrl.GetUser();
    const std::string& password = m_baseUrl.GetPassword();
    m_connection = WinInet().InternetConnectA(
        transport->Session(), host.c_str(), m_baseUrl.GetPort(),
        user.empty() ? nullptr : user.c_str(), password.empty() ? nullptr : password.c_str(),
        INTERNET_SERVICE_HTTP, INTERNET_FLAG_EXISTING_CONNECT, 0);
    // After a failure m_connection stays null, and a later Close then only resets the base state,
    // including the log opened above.
    if (!m_connection) {
        const int error = static_cast<int>(GetLastError());
        LogNetError(error);
        if (error != 0)
            return error;
    }
    m_onSent = &AddToSent;
    m_onSentUser = transport;
    m_onReceived = &AddToReceived;
    m_onReceivedUser = transport;
    return 0;
}

int CContextHttx::OpenContextLog(const TransportLogSettings* settings)
{
    if (!settings || !settings->enabled)
        return 0;
    // The log is held locally until it is fully open, so a failure leaves m_log null, and logging
    // is skipped wherever m_log is tested.
    std::unique_ptr<CCypherLog> log(new CCypherLog);
    // Negative settings become 0 before the cast; -1 would otherwise turn into 4294967295.
    log->SetMaxBlock(static_cast<uint32_t>(std::max(settings->maxWrite, 0)));
    log->SetFlush(settings->flush);
    log->SetTimeZone(m_transport->LogTimeZoneOffset(), m_transport->LogTimeZoneBias());
    const std::string path =
        settings->directory + ContextLogFileName(GetCurrentProcessId(), m_name);
    if (path.size() >= 2048)
        return ERROR_FILENAME_EXCED_RANGE;
    const uint32_t keyLength = settings->key.Size();
    if (!log->OpenCiphered(path.c_str(), keyLength ? settings->key.Data() : nullptr, keyLength,
                           static_cast<uint32_t>(std::max(settings->bufferSize, 0)))) {
        const DWORD error = GetLastError();
        // A failure without an error code still returns a nonzero value, since the caller takes 0
        // as success.
        return error ? static_cast<int>(error) : ERROR_OPEN_FAILED;
    }
    // An empty file, or one holding just the 8-byte header, has no text yet and gets the UTF-8
    // mark. A log that is being continued is longer and gets no second mark in its middle.
    const uint32_t size = log->GetFileSize();
    if (size == 0 || size == kCipheredHeaderSize) {
        static const uint8_t kBom[kUtf8BomSize] = {0xEF, 0xBB, 0xBF};
        log->Write(kBom, kUtf8BomSize);
    }
    m_log = std::move(log);
    return 0;
}

void CContextHttx::LogNetError(int error)
{
    if (!m_log || error == 0)
        return;
    // -1 is not a system error code, so no message is looked up for it.
    LogNetErrorLines(*m_log, error,
                     error == -1 ? std::string() : SystemMessage(static_cast<DWORD>(error)));
}

// Takes over the carrier's settings while the context stays open. A zero timeout or block bound in
// the carrier means "keep the present one": with timeout 0 and bound 4096 only the bound changes.
void CContextHttx::Modify(CContextHttx& carrier)
{
    if (carrier.m_baseUrl.GetArgs() != m_baseUrl.GetArgs()) {
        m_baseUrl.ParseArgs(nullptr);
        for (const auto& arg : carrier.m_baseUrl.GetArgs())
            m_baseUrl.SetArg(arg.first.c_str(), arg.second.c_str());
        m_baseUrl.MarkForRebuild();
        m_baseUrl.BuildArgs();
    }
    if (carrier.m_timeout != 0)
        m_timeout = carrier.m_timeout;
    if (carrier.m_blockBound != 0)
        m_blockBound = carrier.m_blockBound;
    if (m_log)
        LogModifyingContext(*m_log, m_baseUrl.GetArgText(), m_timeout, m_blockBound);
}

std::string CContextHttx::PathOf(CRequestHttx* request)
{
    return request->GetUrl().GetPathAndQuery();
}

// Takes over the request. The caller must not use it after this call, because a failed Open or
// Send completes it at once, through the client or by deletion.
void CContextHttx::ExecuteRequest(CRequestHttx* request)
{
    request->SetContext(this);
    request->LowerBlockTo(m_blockBound);
    // Merged before logging and opening, so the log shows the path that is really requested.
    request->GetUrl().MergeBase(m_baseUrl, request->GetMergeArgs());
    if (m_log) {
        // The cookie store is never read for the log: requests go out without cookies.
        LogSendingRequest(*m_log, PathOf(request), request->GetVerb(), request->GetRequestId(),
                          std::string(), BufferText(request->GetHeaders()),
                          BufferText(request->GetBody()), request->GetMaskPattern(),
                          request->GetMaskReplacement());
    }
    if (request->Open() && request->Send()) {
        request->StartClock(MonotonicNowMs());
        m_requests.push_back(request);
        return;
    }
    LogNetError(request->GetError());
    request->CloseHandle();
    if (m_client)
        m_client->OnRequestCompleted(request);
    else
        delete request;
}

void CContextHttx::OnRequestNotification(const InternetStatusRecord& record)
{
    // Requests are matched by handle. A late record for a request that has already left the list
    // finds nothing and is dropped.
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [&](CRequestHttx* r) { return r->GetHandle() == record.handle; });
    if (it == m_requests.end())
        return;
    CRequestHttx* request = *it;
    switch (record.status) {
    case INTERNET_STATUS_CONNECTION_CLOSED:
        request->SetConnectionClosed();
        break;
    case INTERNET_STATUS_REDIRECT:
        if (m_log)
            LogRequestRedirected(*m_log, BufferText(record.info), request->GetRequestId());
        break;
    case INTERNET_STATUS_REQUEST_COMPLETE: {
        // The record's bytes are copied into the structure only if their size fits it exactly.
        if (record.info.Size() != sizeof(INTERNET_ASYNC_RESULT))
            break;
        INTERNET_ASYNC_RESULT result;
        record.info.CopyTo(&result, sizeof result);
        if (record.postedAtUs != 0)
            request->CountHandover(NetClockUs() - record.postedAtUs);
        // One status serves two operations: in the Sent state it reports the end of the send, in
        // the Reading state the end of an asynchronous read. In other states it is ignored.
        if (request->GetState() == eRequest_Sent) {
            if (m_log)
                LogRequestCompleted(*m_log, PathOf(request), request->GetRequestId());
            CountSent(request->GetHeaders().Size() + request->GetBody().Size());
            // A failed result never maps to 0: dwResult 0 with dwError 12029 gives 12029, and with
            // dwError 0 it gives ERROR_INTERNET_INTERNAL_ERROR.
            const DWORD error =
                result.dwResult ? 0
                                : (result.dwError ? result.dwError : ERROR_INTERNET_INTERNAL_ERROR);
            if (error == 0) {
                ContinueRequest(request);
            } else if (error == static_cast<DWORD>(kErrorInternetOperationCancelled)) {
                // A cancelled request is parked without telling the client.
                LogNetError(static_cast<int>(error));
                m_requests.erase(it);
                Discard(request);
            } else {
                LogNetError(static_cast<int>(error));
                m_requests.erase(it);
                request->Fail(static_cast<int>(error));
                request->CloseHandle();
                if (m_client)
                    m_client->OnRequestCompleted(request);
                else
                    delete request;
            }
        } else if (request->GetState() == eRequest_Reading) {
            request->CompleteAsync(result.dwResult != 0, result.dwError);
            ContinueRequest(request);
        }
        break;
    }
    default:
        break;
    }
}

void CContextHttx::ContinueRequest(CRequestHttx* request)
{
    request->ReadResponse();
    // Still reading with a pending read means another completion record will come, so the request
    // stays in the list. Progress is reported only for requests with a block size. Every other
    // outcome, success or error, ends in Finish.
    if (request->GetState() == eRequest_Reading && request->GetError() == kErrorIoPending) {
        if (request->GetBlockSize() != 0) {
            if (m_log)
                LogRequestProgress(*m_log, PathOf(request), request->GetRequestId(),
                                   request->GetBytesRead());
            if (m_client)
                m_client->OnRequestProgress(request);
        }
        return;
    }
    Finish(request);
}

void CContextHttx::Finish(CRequestHttx* request)
{
    if (m_log) {
        if (request->IsRedirect())
            LogRequestRedirected(*m_log, BufferText(request->GetLocation()),
                                 request->GetRequestId());
        LogRequestDataReceived(
            *m_log, PathOf(request), request->GetRequestId(), request->GetHttpStatus(),
            BufferText(request->GetRawResponseHeaders()), BufferText(request->GetResponse()));
    }
    LogNetError(request->GetError());
    CountReceived(request->GetResponseSize());
    m_requests.remove(request);
    // Has to happen while the request still has its open handle, because the connection is
    // identified by it.
    if (IsAnswerRefusal(request->GetError()))
        DropIdleConnectionsWhenClosed(request->GetHandle());
    if (request->HasPendingRead()) {
        // WinINet still owns the read block: hand the client a copy and park the original.
        CRequestHttx* copy = new CRequestHttx(*request);
        copy->TakeAnswerOf(*request);
        // From here the original belongs to the parking code, and request means the copy, which is
        // what the client receives.
        ParkRequestUntilHandleClosed(request);
        request = copy;
    } else {
        // Closing can itself reveal an error; comparing with the earlier value avoids logging the
        // same error twice.
        const int error = request->GetError();
        request->CloseHandleCheckingEnd();
        if (request->GetError() != error)
            LogNetError(request->GetError());
    }
    // The error is read again because closing the handle may have changed it.
    if (IsAnswerRefusal(request->GetError()))
        DropIdleConnections();
    if (m_client)
        m_client->OnRequestCompleted(request);
    else
        delete request;
}

void CContextHttx::CheckTimeLimits(int64_t nowMs)
{
    // Finish removes requests from m_requests, which would invalidate an iterator over that list,
    // so the loop walks a copy.
    const std::list<CRequestHttx*> running = m_requests;
    for (CRequestHttx* request : running) {
        const int error = request->CheckTimeLimits(nowMs);
        if (error == 0)
            continue;
        // Status 0 means the answer's status and headers have not been taken yet; they are fetched
        // while the handle is open so that Finish can log them.
        if (request->GetHttpStatus() == 0)
            request->QueryResponseInfo();
        request->Fail(error);
        Finish(request);
    }
}

void CContextHttx::SetLogTimeZone(int64_t offset, int32_t bias)
{
    if (m_log)
        m_log->SetTimeZone(offset, bias);
}

// Does not touch m_requests: callers must take the request off the list themselves. The client
// gets no completion call.
void CContextHttx::Discard(CRequestHttx* request)
{
    ParkRequestUntilHandleClosed(request);
}

void CContextHttx::CancelRequest(int requestId)
{
    auto it = std::find_if(m_requests.begin(), m_requests.end(),
                           [&](CRequestHttx* r) { return r->GetRequestId() == requestId; });
    if (it == m_requests.end())
        return;
    CRequestHttx* request = *it;
    // Logged before Discard, after which the request is no longer this context's to read.
    if (m_log)
        LogCancelingRequest(*m_log, PathOf(request), request->GetRequestId());
    m_requests.erase(it);
    Discard(request);
}

void CContextHttx::Close()
{
    // Lets Close be called twice, as when the destructor follows an explicit Close.
    if (!m_connection) {
        CContextBase::Close();
        return;
    }
    // Requests are parked before the connection handle is closed, and the last log line is written
    // before the base Close drops the log.
    for (CRequestHttx* request : m_requests)
        Discard(request);
    m_requests.clear();
    if (m_log)
        LogDestroyingContext(*m_log);
    WinInet().InternetCloseHandle(m_connection);
    m_connection = nullptr;
    CContextBase::Close();
}

} // namespace NetEx
