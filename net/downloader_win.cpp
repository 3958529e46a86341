/*
 * Runs one download at a time over a single server context and reports the outcome to m_notify. A
 * Download method marks a new download, connects and lets Send build the request; the transport
 * thread later queues finished requests and error records under m_queueLock and posts a window
 * message. The UI thread drains the queues, drops what belongs to an earlier serial, and then
 * delivers the body, follows a redirect or reports the failure. m_connectedServer decides whether
 * the context is reused, and m_kbSize steers a KB download from its HEAD probe to the GET.
 */
#include "net/downloader_win.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "foundation/connection_log.h"
#include "foundation/log_redact.h"
#include "foundation/log_writer.h"
#include "net/context_httx_win.h"
#include "net/download_errors.h"
#include "net/download_rules.h"
#include "net/net_transport_win.h"
#include "net/request_httx.h"
#include "net/url_components.h"
#include "net/url_resolve.h"

using NetEx::CRequestHttx;
using NetEx::CUrlComponents;

namespace {

// FollowRedirect compares with greater-than, so a request whose redirect count is 3 or more is not
// followed.
constexpr int kMaxRedirects = 2;

std::string BufferText(const CBuffer& buffer)
{
    std::string text;
    buffer.ToString(text);
    return text;
}

std::string HexOf(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(value));
    return text;
}

std::u16string Utf16Of(const std::string& text)
{
    if (text.empty())
        return std::u16string();
    // The first call only measures, the second converts. The size is passed explicitly, so no
    // terminator is counted, and a text that cannot be measured gives an empty result. The empty
    // text is handled above because the system function rejects a length of 0.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::u16string out(static_cast<size_t>(length > 0 ? length : 0), u'\0');
    if (length > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                            reinterpret_cast<wchar_t*>(&out[0]), length);
    return out;
}

} // namespace

CDownloader::~CDownloader()
{
    // Detaching comes before the queue is emptied: a request handed over after the loop would stay
    // in m_done and never be deleted.
    Detach(INFINITE);
    std::lock_guard<std::mutex> lock(m_queueLock);
    for (CRequestHttx* request : m_done)
        delete request;
    m_done.clear();
}

void CDownloader::LogLine(const std::string& text)
{
    if (m_log)
        m_log->Write(Utf16Of(text).c_str(), true);
}

std::string CDownloader::WorkingUrlOf(CRequestHttx* request)
{
    request->GetUrl().Rebuild();
    return request->GetUrl().GetUrl();
}

// True means that the context exists or its creation was posted, not that the server answered. A
// creation that fails later arrives in OnTransportErrorMessage, which clears m_connectedServer so
// that the next call starts afresh.
bool CDownloader::Connect(const std::string& serverUrl)
{
    if (serverUrl.empty())
        return false;
    if (serverUrl == m_connectedServer)
        return true;
    if (!m_transport)
        return false;
    // After a failed creation the connected server is empty but a context may still exist:
    // destroying one that is gone only gives a context-not-found report, which is ignored.
    if ((!m_connectedServer.empty() || m_contextPosted) && m_transport->IsSessionOpen())
        m_transport->PostCommand(NetEx::eNetMessage_DestroyContext, reinterpret_cast<WPARAM>(this),
                                 kContextId);
    m_connectedServer = serverUrl;
    NetEx::CContextHttx* context = nullptr;
    if (m_transport->NewContext(this, context)) {
        context->Setup(kContextId, m_contextName.c_str(), serverUrl.c_str(), kContextTimeout,
                       kContextBlockBound);
        const int scheme = context->GetUrl().GetScheme();
        if ((scheme == NetEx::kSchemeHttp || scheme == NetEx::kSchemeHttps) &&
            context->GetBlockSize() != 0 &&
            m_transport->PostCommand(NetEx::eNetMessage_CreateContext,
                                     reinterpret_cast<WPARAM>(this),
                                     reinterpret_cast<LPARAM>(context))) {
            // From here on the context belongs to the transport and must not be used or deleted
            // here.
            m_contextPosted = true;
            return true;
        }
    }
    // Reached when no context was made, its settings were unusable or the command was not
    // accepted. In each case it is still owned here, and deleting null does nothing.
    delete context;
    m_connectedServer.clear();
    return false;
}

namespace {

// Largest body of each kind of download.
uint32_t MaxBodyOf(int type, int verb)
{
    switch (type) {
    case eDownloadType_CudFile:
        return NetEx::kMaxCudFileBytes;
    case eDownloadType_KB:
        return verb == NetEx::eVerb_Head ? NetEx::kMaxCudFileBytes : NetEx::kMaxKBPackageBytes;
    case eDownloadType_License:
        return NetEx::kMaxLicenseBytes;
    case eDownloadType_Update:
        return NetEx::kMaxFilePartBytes;
    case eDownloadType_UpdateXml:
    default:
        return NetEx::kMaxUpdateXmlBytes;
    }
}

// A request path from outside: never read as a host name, never starting a query.
std::string RequestPathOf(const std::string& urlOrPath, bool keepQuery)
{
    if (urlOrPath.find("://") != std::string::npos)
        return NetEx::EncodeRequestTarget(urlOrPath);
    // With the query kept, build.xml?v=1 becomes /build.xml?v=1; without it the same text becomes
    // the plain path /build.xml%3Fv%3D1.
    if (keepQuery) {
        std::string target = NetEx::EncodeRequestTarget(urlOrPath);
        if (target.empty() || target[0] != '/')
            target.insert(0, 1, '/');
        return target;
    }
    return NetEx::EncodeRequestPath(urlOrPath);
}

} // namespace

// The new serial makes every answer still under way stale. A call that is refused afterwards has
// replaced the earlier download all the same, except in DownloadKB, which checks its arguments
// first.
void CDownloader::StartDownload(int type)
{
    m_pendingType = type;
    ++m_serial;
}

// The download type doubles as the request id and the serial travels as user data; OnRequestDone
// reads both back to route the answer. The expectation and the time limits are set before the
// request is sent, since they govern its answer.
bool CDownloader::Send(int type, const std::string& pathAndQuery, int verb, int readBlock,
                       const char* extraHeader, uint32_t rangeBegin, uint32_t rangeLength,
                       bool addRange)
{
    CRequestHttx* request = nullptr;
    if (!NewRequest(request, nullptr))
        return false;
    // Raw response heads are kept for every type: they tell whether the body arrived whole.
    request->Setup(kContextId, type, pathAndQuery.c_str(), true, verb, 0, kOpenFlags, 0, readBlock,
                   false, true, nullptr, nullptr);
    request->AddHeader("Accept: application/xml\r\n");
    if (extraHeader)
        request->AddHeader(extraHeader);
    NetEx::AnswerExpectation asked;
    asked.maxBody = MaxBodyOf(type, verb);
    if (addRange) {
        request->AddRange(rangeBegin, rangeLength);
        // A part is the bytes as stored: a content coding would change their number.
        request->AddHeader("Accept-Encoding: identity\r\n");
        asked.ranged = true;
        asked.begin = rangeBegin;
        // The end is inclusive: begin 100 and length 50 give 149. The sum is made in 64 bits so
        // that a begin near the 32-bit limit cannot wrap.
        asked.end = rangeLength == 0 ? NetEx::AnswerExpectation::kOpenEnd
                                     : static_cast<uint64_t>(rangeBegin) + rangeLength - 1;
    }
    request->SetAnswerExpectation(asked);
    request->SetTimeLimits(m_allowanceMs, m_rateWindowMs, m_minWindowBytes);
    request->SetUserData(m_serial);
    return SendRequest(request);
}

bool CDownloader::DownloadCUDFile(const std::string& url)
{
    StartDownload(eDownloadType_CudFile);
    if (!m_notify || url.empty())
        return false;
    LogLine("CDownloader::DownloadCUDFile");
    CUrlComponents parsed(url);
    // Remembered for the licence, description and file part downloads, which connect to this
    // server and take just a path. With no server set, their Connect returns false.
    m_serverUrl = parsed.GetServerUrl();
    Connect(m_serverUrl);
    return Send(eDownloadType_CudFile, parsed.GetPathAndQuery(), NetEx::eVerb_Get, 0, nullptr, 0, 0,
                false);
}

bool CDownloader::DownloadKB(const std::string& url)
{
    if (!m_notify || url.empty())
        return false;
    StartDownload(eDownloadType_KB);
    CUrlComponents parsed(url);
    // One KB download passes through here twice: size 0 sends a HEAD, any other size the GET, and
    // -1 stands for probed but unknown. The second pass does not connect again, so it stays on the
    // server to which a redirect may have led.
    const bool probe = m_kbSize == 0;
    if (probe) {
        LogLine("CDownloader::DownloadKB: " + RedactUrlUserInfo(url));
        m_serverUrl = parsed.GetServerUrl();
        Connect(m_serverUrl);
    }
    return Send(eDownloadType_KB, parsed.GetPathAndQuery(),
                probe ? NetEx::eVerb_Head : NetEx::eVerb_Get, kKBReadBlock, nullptr, 0, 0, false);
}

bool CDownloader::DownloadLicense(const std::string& path)
{
    StartDownload(eDownloadType_License);
    if (!m_notify || path.empty())
        return false;
    LogLine("CDownloader::DownloadLicense: " + path);
    Connect(m_serverUrl);
    CUrlComponents parsed(RequestPathOf(path, false));
    // Set after the path was encoded, so LANG is an argument of its own and cannot be confused
    // with text from the path.
    parsed.SetArg("LANG", NetEx::PercentEncodeQueryValue(m_languageCode).c_str());
    return Send(eDownloadType_License, parsed.GetPathAndQuery(), NetEx::eVerb_Get, 0,
                "Accept-Encoding: gzip, deflate\r\n", 0, 0, false);
}

bool CDownloader::DownloadUpdateXml(const std::string& url)
{
    StartDownload(eDownloadType_UpdateXml);
    if (!m_notify || url.empty())
        return false;
    Connect(m_serverUrl);
    // The description's address comes from the configuration and may carry its own query.
    CUrlComponents parsed(RequestPathOf(url, true));
    // The current time, as an argument without a value, changes the address from call to call, so
    // a cache that stores by address has no earlier answer to give.
    parsed.SetArg(std::to_string(LogClockNowMs()).c_str(), nullptr);
    const std::string pathAndQuery = parsed.GetPathAndQuery();
    LogLine("");
    LogLine("CDownloader::DownloadUpdateXml: " + pathAndQuery);
    return Send(eDownloadType_UpdateXml, pathAndQuery, NetEx::eVerb_Get, 0, nullptr, 0, 0, false);
}

bool CDownloader::DownloadUpdate(const std::string& url, int begin, int length)
{
    StartDownload(eDownloadType_Update);
    // Negative numbers must be stopped here, because the casts to unsigned below would turn them
    // into huge offsets and lengths.
    if (!m_notify || url.empty() || begin < 0 || length < 0)
        return false;
    Connect(m_serverUrl);
    // A pack name is a path: "?&#=" in it are characters of the name.
    CUrlComponents parsed(RequestPathOf(url, false));
    if (!m_clientVersion.empty())
        parsed.SetArg(NetEx::PercentEncodeQueryValue(m_clientVersion).c_str(), nullptr);
    const std::string pathAndQuery = parsed.GetPathAndQuery();
    char numbers[64];
    // The log shows the length as the caller gave it; the request carries the one from
    // FilePartLength, so a logged 0 is sent as 32 MiB.
    std::snprintf(numbers, sizeof numbers, " (begin: %d, length: %d)", begin, length);
    LogLine("");
    LogLine("CDownloader::DownloadUpdate: " + pathAndQuery + numbers);
    return Send(eDownloadType_Update, pathAndQuery, NetEx::eVerb_Get, -1, nullptr,
                static_cast<uint32_t>(begin), NetEx::FilePartLength(static_cast<uint32_t>(length)),
                true);
}

// ---- transport thread

void CDownloader::OnRequestProgress(CRequestHttx* request)
{
    const int type = request->GetRequestId();
    if (type != eDownloadType_KB && type != eDownloadType_Update)
        return;
    // The count travels inside the message, so the UI thread never touches a request that is still
    // running.
    PostMessageW(m_uiWindow, eWindowsMessage_DownloadBytes, 0,
                 static_cast<LPARAM>(request->GetBytesRead()));
}

void CDownloader::OnRequestCompleted(CRequestHttx* request)
{
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // This hands over ownership: the UI thread may delete the request as soon as the lock is
        // released, so it must not be used after this line.
        m_done.push_back(request);
    }
    // The message only wakes the UI thread; a lost wake-up is made good by the next one.
    PostMessageW(m_uiWindow, eWindowsMessage_RequestDone, 0, 0);
}

void CDownloader::OnError(NetEx::NetErrorRecord* record)
{
    // The record is owned by this call. Queuing a copy lets it be freed at once and leaves nothing
    // to delete when the queue is emptied.
    const NetEx::NetErrorRecord copy = *record;
    delete record;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        m_errors.push_back(copy);
    }
    PostMessageW(m_uiWindow, eWindowsMessage_TransportError, 0, 0);
}

// ---- UI thread

void CDownloader::OnRequestDoneMessage()
{
    // One message empties the whole queue, which makes up for lost wake-ups; the messages left
    // over find it empty and return.
    for (;;) {
        CRequestHttx* request = nullptr;
        {
            // Held just while taking one request out. OnRequestDone calls the controller and may
            // send again, and the transport thread must be able to queue meanwhile.
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_done.empty())
                return;
            request = m_done.front();
            m_done.pop_front();
        }
        OnRequestDone(request);
    }
}

void CDownloader::OnTransportErrorMessage()
{
    for (;;) {
        NetEx::NetErrorRecord record;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_errors.empty())
                return;
            record = m_errors.front();
            m_errors.pop_front();
        }
        if (record.requestId == NetEx::kNoRequestId) {
            // About the context, not a request: it may not exist, so the next Connect creates
            // it again. A request sent to it reports its own failure.
            if (record.kind != NetEx::eNetError_ContextNotFound)
                m_connectedServer.clear();
            continue;
        }
        // Done even for a record of an earlier download: the next Connect then builds a new
        // context instead of trusting this one.
        m_connectedServer.clear();
        // Only the download in flight hears of its own request's failure.
        if (m_pendingType == 0 || record.requestUserData != m_serial)
            continue;
        const int type = m_pendingType;
        // Cleared before the call, so a download that the controller starts from inside it keeps
        // its own pending type.
        m_pendingType = 0;
        // The controller sees error 0 with status 404 and an empty text; the record's own details
        // are not passed on.
        if (m_notify)
            m_notify->fireNetError(type, 0, 404, std::string());
    }
}

void CDownloader::OnDownloadBytes(LPARAM bytes)
{
    if (!m_notify)
        return;
    // File part bytes are passed on as increments for the controller to add up, while KB bytes are
    // summed here and reported as a running total.
    if (m_pendingType == eDownloadType_Update) {
        m_notify->fireBytesReceived(static_cast<int>(bytes), true);
    } else if (m_pendingType == eDownloadType_KB) {
        // Counted in 64 bits; the controller's progress takes an int, which the package's
        // size limit (kMaxKBPackageBytes) keeps it within.
        m_kbReceived += static_cast<int64_t>(static_cast<uint64_t>(bytes));
        m_notify->fireKBPartReceived(
            static_cast<int>(std::min<int64_t>(m_kbReceived, std::numeric_limits<int>::max())),
            m_kbSize);
    }
}

void CDownloader::OnRequestDone(CRequestHttx* request)
{
    // Frees the request on every way out, including the failure and redirect roads. Whatever must
    // outlive this call has to be copied or taken over before it returns.
    std::unique_ptr<CRequestHttx> owned(request);
    const int type = request->GetRequestId();
    if (type < eDownloadType_CudFile || type > eDownloadType_Affiliate)
        return;
    // Tested before errors and redirects, so that an abandoned download can neither report a
    // failure nor send a follow-up.
    if (request->GetUserData() != m_serial) {
        LogLine("CDownloader: a late answer of an earlier download is dropped");
        return;
    }
    // Relies on the application's error numbers being contiguous from kErrorAnswerNotAsked to
    // kErrorRedirectScheme; a number outside that span would not be logged here.
    if (request->GetError() >= NetEx::kErrorAnswerNotAsked &&
        request->GetError() <= NetEx::kErrorRedirectScheme)
        LogLine("CDownloader: answer refused (error 0x" + HexOf(request->GetError()) + ", " +
                std::to_string(request->GetResponseSize()) + " bytes)");
    if (NetEx::IsRequestFailure(request->GetResult(), request->GetError(),
                                request->GetHttpStatus())) {
        OnRequestFailed(request);
        return;
    }
    // Must follow the failure test, which lets 3xx through, and precede delivery, or the body of
    // the redirect page would be handed over as the file.
    if (request->IsRedirect()) {
        FollowRedirect(request);
        return;
    }
    if (!m_notify)
        return;
    if (type == eDownloadType_KB && m_kbSize == 0) {
        OnKBProbeAnswer(request);
        return;
    }
    // Cleared before delivery because the controller may start its next download inside the
    // callback.
    m_pendingType = 0;
    switch (type) {
    case eDownloadType_CudFile:
        m_notify->fireCUDFileReceived(request->GetResponse());
        break;
    case eDownloadType_KB:
        m_notify->fireKBReceived(request->GetResponse());
        break;
    case eDownloadType_License:
        m_notify->fireLicenseReceived(request->GetResponse());
        break;
    case eDownloadType_UpdateXml:
        m_notify->fireUpdateXmlReceived(request->GetResponse());
        break;
    case eDownloadType_Update:
        DeliverFilePart(request, false);
        break;
    case eDownloadType_Affiliate:
        m_notify->fireAffiliateReceived();
        break;
    default:
        break;
    }
}

void CDownloader::OnKBProbeAnswer(CRequestHttx* request)
{
    const int size = NetEx::ContentLengthOfHead(BufferText(request->GetRawResponseHeaders()));
    if (size == 0) {
        // Any value but 0 marks the probe as done. Left at 0, the DownloadKB call below would send
        // another HEAD and come back here without end.
        m_kbSize = -1;
        LogLine("failed to determine file size");
    } else {
        m_kbSize = size;
        LogLine(std::to_string(size) + " bytes");
    }
    m_kbReceived = 0;
    // Announces the start with nothing received yet; a total of -1 tells the controller that the
    // size is unknown.
    m_notify->fireKBPartReceived(0, m_kbSize);
    if (!DownloadKB(WorkingUrlOf(request)))
        ReportUnsent(eDownloadType_KB);
}

// A follow-up request that could not be sent fails the download like an unanswered one: the
// controller's retry road takes over instead of waiting for an answer that cannot come.
void CDownloader::ReportUnsent(int type)
{
    LogLine("CDownloader: the request could not be sent");
    m_pendingType = 0;
    if (m_notify)
        m_notify->fireNetError(type, 0, 0, std::string());
}

// What arrived of a part before its request failed is kept when the head was the asked range
// and the bytes are a beginning of it (not a body longer than announced).
void CDownloader::DeliverFilePart(CRequestHttx* request, bool error)
{
    CBuffer& body = request->GetResponse();
    // A failed part is handed over only if its head was accepted and some bytes arrived. A part of
    // 32 MiB cut after 3 MiB is delivered as 3 MiB with error true; a body that is too long is
    // withheld.
    if (error) {
        const int code = request->GetError();
        if (!request->IsHeadAccepted() || body.Size() == 0 || code == NetEx::kErrorBodyTooLong ||
            code == NetEx::kErrorBodyOverLimit)
            return;
    }
    m_notify->fireFilePartReceived(body, error);
}

void CDownloader::OnRequestFailed(CRequestHttx* request)
{
    const int type = request->GetRequestId();
    if (type < eDownloadType_CudFile || type > eDownloadType_Affiliate || !m_notify)
        return;
    // A failed probe does not end the download: the size becomes unknown and the GET is tried at
    // once. If that fails as well, m_kbSize is -1 and the failure is reported below.
    if (type == eDownloadType_KB && m_kbSize == 0) {
        m_kbSize = -1;
        if (!DownloadKB(WorkingUrlOf(request)))
            ReportUnsent(eDownloadType_KB);
        return;
    }
    const int status = request->GetHttpStatus();
    // Status 0 means that no status arrived. Other codes are left out because their body is an
    // error page, not bytes of the file. The part is delivered before the error, so the controller
    // already holds it when it decides what to do next.
    if (type == eDownloadType_Update && (status == 0 || (status >= 200 && status <= 299)))
        DeliverFilePart(request, true);
    std::string text;
    // Just these two statuses pass their body on as text, cut at kMaxBusyTextBytes; for all others
    // the text stays empty.
    if (status == 502 || status == 503) {
        const CBuffer& body = request->GetResponse();
        text.assign(reinterpret_cast<const char*>(body.Data()),
                    std::min<uint32_t>(body.Size(), kMaxBusyTextBytes));
    }
    m_pendingType = 0;
    m_notify->fireNetError(type, request->GetError(), status, text);
}

void CDownloader::FollowRedirect(CRequestHttx* request)
{
    const std::string location = BufferText(request->GetLocation());
    std::string trimmed = location;
    while (!trimmed.empty() && trimmed.back() == '\0')
        trimmed.pop_back();
    // A redirect that leads nowhere, or one too many, ends as a failure that carries its own 3xx
    // status.
    if (trimmed.empty() || request->GetRedirectCount() > kMaxRedirects) {
        OnRequestFailed(request);
        return;
    }
    if (!NetEx::IsRedirectSchemeAllowed(trimmed)) {
        LogLine("CDownloader: redirect refused: " + RedactUrlUserInfo(trimmed));
        request->Fail(NetEx::kErrorRedirectScheme);
        OnRequestFailed(request);
        return;
    }
    // A relative Location resolves against the URL that was asked, whose path already holds the
    // context's base path. Credentials in a Location are never used.
    const std::string requestUrl = WorkingUrlOf(request);
    const int currentScheme = request->GetUrl().GetScheme();
    // User info is removed after resolving, because a relative Location takes over the authority
    // of the request's URL, which may hold some too.
    CUrlComponents target(NetEx::WithoutUserInfo(NetEx::ResolveUrlReference(requestUrl, trimmed)));
    if (target.GetHost().empty() || NetEx::IsRedirectDowngrade(currentScheme, target)) {
        LogLine("CDownloader: redirect refused: " + RedactUrlUserInfo(trimmed));
        OnRequestFailed(request);
        return;
    }
    // Changes the connected server but not m_serverUrl, so later licence, description and file
    // part downloads go back to the original server.
    Connect(target.GetServerUrl());
    CRequestHttx* copy = nullptr;
    if (!NewRequest(copy, request)) {
        OnRequestFailed(request);
        return;
    }
    // Only path and query are set, since the host now comes from the context connected above.
    copy->SetUrl(target.GetPathAndQuery().c_str());
    // The original request is still alive here and stands in for the unsent copy, so the failure
    // is reported with the redirect's status.
    if (!SendRequest(copy))
        OnRequestFailed(request);
}
