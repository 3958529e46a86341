// The WinINet steps of a request, driven by its context on the transport thread.
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstring>

#include "foundation/clocks.h"
#include "foundation/connection_log.h"
#include "net/content_decoding.h"
#include "net/context_httx_win.h"
#include "net/download_errors.h"
#include "net/net_transport_win.h"
#include "net/request_httx.h"
#include "net/request_log.h"
#include "net/response_buffer_pool.h"
#include "net/wininet_functions_win.h"

namespace NetEx {

namespace {

// The header keeps the record as 64 raw bytes aligned to 8 and never names the WinINet type, so
// this check alone ties that storage to the structure's real size.
static_assert(sizeof(INTERNET_BUFFERSA) <= 64,
              "the read record storage must hold INTERNET_BUFFERSA");

// Gives a view into the request's own storage, not a copy. WinINet writes through it while a read
// is outstanding, so the request has to stay alive and in place until that read has completed.
INTERNET_BUFFERSA& ReadRecordOf(unsigned char* storage)
{
    return *reinterpret_cast<INTERNET_BUFFERSA*>(storage);
}

const DWORD kTimeoutOptions[] = {
    INTERNET_OPTION_CONNECT_TIMEOUT,   INTERNET_OPTION_RECEIVE_TIMEOUT,
    INTERNET_OPTION_SEND_TIMEOUT,      INTERNET_OPTION_DATA_RECEIVE_TIMEOUT,
    INTERNET_OPTION_DATA_SEND_TIMEOUT, INTERNET_OPTION_RECEIVE_TIMEOUT,
    INTERNET_OPTION_SEND_TIMEOUT,      INTERNET_OPTION_DISCONNECTED_TIMEOUT,
    INTERNET_OPTION_LISTEN_TIMEOUT,
};

// Queries a header into the buffer; raw header blocks end with two counted zero bytes.
void QueryInto(HINTERNET handle, DWORD what, CBuffer& out, bool addTwoZeros)
{
    // The first call passes no buffer and only learns the length. If that is still 0 afterwards
    // there is nothing to copy, and the output stays untouched.
    DWORD length = 0;
    WinInet().HttpQueryInfoA(handle, what, nullptr, &length, nullptr);
    if (length == 0 || length > 0x100000)
        return; // bounded: heads are small
    // The two bytes beyond the reported length leave space for the counted zeros; only what the
    // second call reports is committed.
    if (!out.EnsureFree(length + 2))
        return;
    DWORD got = length;
    if (!WinInet().HttpQueryInfoA(handle, what, out.WriteAddress(length + 2), &got, nullptr))
        return;
    out.Commit(got);
    if (addTwoZeros) {
        out.AppendZeros(2);
    }
}

// The buffer's own growth is exact; a long body would be copied again on every read. Grow by the
// larger of the block and the data so far (at most 64 MiB at a time) so copies stay few.
bool EnsureResponseRoom(CBuffer& response, uint32_t wanted, TransferStats& stats)
{
    // Must run with no read outstanding: growing may move the storage that the read record points
    // into.
    if (response.FreeSpace() >= wanted)
        return true;
    ++stats.growths;
    constexpr uint32_t kMaxStep = 64u << 20;
    // With 1 MiB held and 64 KiB wanted the step is 1 MiB, for a capacity of 2 MiB; with 100 MiB
    // held the step stops at 64 MiB, for 164 MiB. The sum is made in 64 bits so that it cannot
    // wrap before the check below.
    const uint64_t step = std::max<uint64_t>(wanted, std::min<uint64_t>(response.Size(), kMaxStep));
    const uint64_t capacity = static_cast<uint64_t>(response.Size()) + step;
    if (capacity <= 0xFFFFFFFFull && response.Reserve(static_cast<uint32_t>(capacity)))
        return true;
    // When the generous capacity passes 32 bits or cannot be had, ask for just the room wanted. If
    // that fails too, ReadResponse ends the request with kErrorInsufficientBuffer.
    return response.EnsureFree(wanted);
}

int64_t NowUs()
{
    return NetClockUs();
}

// Brings the buffer's free pages into memory before the network reads into them: a page first
// touched inside a socket read costs several times more under Wine than one touched here.
void TouchFreeSpace(CBuffer& buffer)
{
    constexpr uint32_t kPage = 4096;
    const uint32_t free = buffer.FreeSpace();
    // Without volatile the compiler could drop writes that nobody reads back. Only free space is
    // written, so bytes already committed keep their values.
    volatile uint8_t* start = buffer.WriteAddress(free);
    if (!start)
        return;
    for (uint32_t i = 0; i < free; i += kPage)
        start[i] = 0;
}

// A decoded body without a limit of its own is never longer than this.
constexpr uint32_t kMaxDecodedBody = 256u << 20;

// Room reserved for an announced body at most: the length comes from the server.
constexpr uint64_t kMaxAnnouncedReserve = 512u << 20;

} // namespace

// Works only from the New state and with a context set; otherwise it returns false and changes
// nothing. If WinINet gives no handle, the state stays New and m_error holds the platform's code.
bool CRequestHttx::Open()
{
    if (m_state != eRequest_New || !m_context)
        return false;
    // The scheme is the context's, whose connection carries the request, not that of m_url. The
    // flag is set or cleared to match it, whatever the caller passed.
    if (m_context->GetUrl().GetScheme() == kSchemeHttps)
        m_openFlags |= INTERNET_FLAG_SECURE;
    else
        m_openFlags &= ~static_cast<uint32_t>(INTERNET_FLAG_SECURE);
    // VerbText returns null for a number outside its table; such a request goes out as GET.
    const char* verb = VerbText(m_verb);
    const std::string object = m_url.GetPathAndQuery();
    const char* accept[] = {"*/*", nullptr};
    HINTERNET handle = WinInet().HttpOpenRequestA(
        m_context->Connection(), verb ? verb : "GET", object.c_str(), nullptr, nullptr, accept,
        m_openFlags, static_cast<DWORD_PTR>(m_context->ContextValue()));
    // Saved directly after the call, before another platform call can overwrite it, and reset to 0
    // below once the handle proves valid.
    m_error = static_cast<int>(GetLastError());
    if (!handle) {
        m_result = kRequestFailed;
        return false;
    }
    m_handle = handle;
    m_error = 0;
    m_state = eRequest_Opened;
    return true;
}

// Accepts the Sent state as well, so a request can be sent again on the same handle. The options
// are set first because they have to be in force when the exchange starts. A pending send counts
// as sent: m_error then stays at 997 and the outcome arrives later.
bool CRequestHttx::Send()
{
    if ((m_state != eRequest_Opened && m_state != eRequest_Sent) || !m_handle)
        return false;
    HINTERNET handle = static_cast<HINTERNET>(m_handle);
    // A request timeout of 0 falls back to the context's timeout, and to 0 when there is no
    // context.
    DWORD timeout =
        static_cast<DWORD>(m_timeout != 0 ? m_timeout : (m_context ? m_context->GetTimeout() : 0));
    for (DWORD option : kTimeoutOptions)
        WinInet().InternetSetOptionA(handle, option, &timeout, sizeof timeout);
    // Certificate errors are never ignored, whatever a caller asks for.
    constexpr uint32_t kIgnoreFlags =
        SECURITY_FLAG_IGNORE_REVOCATION | SECURITY_FLAG_IGNORE_UNKNOWN_CA |
        SECURITY_FLAG_IGNORE_WRONG_USAGE | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
        SECURITY_FLAG_IGNORE_CERT_DATE_INVALID | SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTP |
        SECURITY_FLAG_IGNORE_REDIRECT_TO_HTTPS;
    const uint32_t securityFlags = m_securityFlags & ~kIgnoreFlags;
    if (securityFlags != 0) {
        DWORD flags = 0;
        DWORD size = sizeof flags;
        // The option is written as a whole, so the handle's present flags are read first and the
        // new ones added to them.
        WinInet().InternetQueryOptionA(handle, INTERNET_OPTION_SECURITY_FLAGS, &flags, &size);
        flags |= securityFlags;
        WinInet().InternetSetOptionA(handle, INTERNET_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    // Bodies are judged as they arrive and decoded here (content_decoding.h): WinINet's decoder
    // hides the announced length and the end of a cut-off coded stream.
    BOOL decoding = FALSE;
    WinInet().InternetSetOptionA(handle, INTERNET_OPTION_HTTP_DECODING, &decoding, sizeof decoding);
    const BOOL sent = WinInet().HttpSendRequestA(
        handle, m_headers.Size() ? reinterpret_cast<const char*>(m_headers.Data()) : nullptr,
        m_headers.Size(), m_body.Size() ? m_body.Data() : nullptr, m_body.Size());
    m_error = sent ? 0 : static_cast<int>(GetLastError());
    if (sent || m_error == kErrorIoPending) {
        m_state = eRequest_Sent;
        return true;
    }
    m_result = kRequestFailed;
    return false;
}

// Only records the outcome; the next ReadResponse pass acts on it, through m_readError, the late
// count or the read record.
void CRequestHttx::CompleteAsync(bool succeeded, uint32_t error)
{
    if (m_pendingSinceUs != 0)
        m_stats.waitUs += static_cast<uint64_t>(NowUs() - m_pendingSinceUs);
    m_pendingSinceUs = 0;
    const PendingStep step = m_pendingStep;
    m_pendingStep = ePending_None;
    if (!succeeded) {
        // A failed read wrote nothing usable: forget the block instead of committing it.
        INTERNET_BUFFERSA& record = ReadRecordOf(m_readRecord);
        record.lpvBuffer = nullptr;
        record.dwBufferLength = 0;
        m_readPending = false;
        m_readError = error != 0 ? error : ERROR_INTERNET_INTERNAL_ERROR;
        return;
    }
    // The same field means different things by step. For a query, 0 is a real count that marks the
    // end of the body, hence the separate flag. For a read of 8192 bytes, 3000 becomes the block's
    // length, while 0 or 9000 leaves the length in the record as it is.
    if (step == ePending_Query) {
        m_lateCount = error;
        m_lateCountKnown = true;
    } else if (step == ePending_Read && error != 0 && error <= m_readRequested) {
        // A read that completed later: where the count comes in the result, it is the count.
        ReadRecordOf(m_readRecord).dwBufferLength = error;
    }
}

// Does nothing when the record holds no block, so the read loop can call it on every turn;
// clearing the pointer makes each block count once. The bytes already lie in the response's
// storage and become part of it here. After a pending read, CompleteAsync has to come first, as it
// may still set the length.
void CRequestHttx::CommitReadBlock()
{
    INTERNET_BUFFERSA& record = ReadRecordOf(m_readRecord);
    if (!record.lpvBuffer)
        return;
    const uint32_t length = record.dwBufferLength;
    m_response.Commit(length);
    m_bytesRead += static_cast<int>(length);
    CountArrived(length);
    record.lpvBuffer = nullptr;
    record.dwBufferLength = 0;
    m_readPending = false;
    if (m_adaptive && m_bytesRead != 0 && m_readStartTime != 0) {
        const int64_t elapsed = MonotonicNowMs() - m_readStartTime;
        // The context's block size is the ceiling for the next block; without a context the block
        // stays at 8192.
        m_readBlock =
            NextAdaptiveBlock(static_cast<uint32_t>(m_bytesRead), elapsed,
                              m_context ? m_context->GetBlockSize() : kAdaptiveFirstBlock);
    }
}

// Judged once per request: the flag is set before the verdict, so a refused head is not examined
// again. QueryResponseInfo has to come first because the check needs m_status and, when raw
// headers are wanted, the text it stores.
bool CRequestHttx::CheckHead()
{
    m_headChecked = true;
    QueryResponseInfo();
    std::string head;
    if (m_wantRawResponseHeaders) {
        m_rawResponseHeaders.ToString(head);
    } else {
        CBuffer raw;
        QueryInto(static_cast<HINTERNET>(m_handle), HTTP_QUERY_RAW_HEADERS_CRLF, raw, false);
        raw.ToString(head);
    }
    // A copy is adjusted, so that m_asked stays as the caller set it. The verb matters because the
    // answer to a HEAD request may announce a length but carries no body.
    AnswerExpectation asked = m_asked;
    asked.headRequest = m_verb == eVerb_Head;
    m_head = CheckAnswerHead(asked, m_status, head);
    if (m_head.error != 0) {
        Fail(m_head.error);
        return false;
    }
    // Room for the whole announced body (and the one byte that would show it is longer) at once:
    // storage of an earlier body when one is kept (its pages are in memory already), else fresh
    // storage brought into memory here.
    if (m_head.bodyLength > 0 && static_cast<uint64_t>(m_head.bodyLength) < kMaxAnnouncedReserve &&
        m_response.FreeSpace() < static_cast<uint64_t>(m_head.bodyLength) + 1) {
        // An announced body of 1000 bytes gets 1001. The bound of 512 MiB tested above keeps the
        // cast exact.
        const uint32_t room = static_cast<uint32_t>(m_head.bodyLength) + 1;
        if (m_response.Size() == 0) {
            // The response is empty here, so its small storage can be dropped before the pool
            // supplies another.
            m_response.Free();
            if (SharedResponsePool().Take(room, m_response))
                return true;
        }
        // A failed reservation is not an error at this point: the read loop asks for room again,
        // block by block.
        if (m_response.Reserve(m_response.Size() + room))
            TouchFreeSpace(m_response);
    }
    return true;
}

// Bytes the body may still take, plus one: reading that one byte shows that it is too long.
uint32_t CRequestHttx::ReadRoomLeft() const
{
    uint64_t limit = ~0ull;
    if (m_head.bodyLength >= 0)
        limit = static_cast<uint64_t>(m_head.bodyLength);
    if (m_asked.maxBody != 0)
        limit = std::min<uint64_t>(limit, m_asked.maxBody);
    const uint64_t size = m_response.Size();
    const uint64_t room = limit >= size ? limit - size + 1 : 0;
    // The cap keeps the present size plus the next read within the 32 bits that the buffer's sizes
    // use.
    return static_cast<uint32_t>(std::min<uint64_t>(room, 0xFFFFFFFFull - size));
}

// Runs after each commit. A body of exactly the limit passes and one byte more fails. The
// announced length is tested first, so a body beyond both limits is reported as too long. The
// return value relies on Fail making m_result non-zero.
bool CRequestHttx::CheckBodyGrowth()
{
    const uint64_t size = m_response.Size();
    if (m_head.bodyLength >= 0 && size > static_cast<uint64_t>(m_head.bodyLength))
        Fail(kErrorBodyTooLong);
    else if (m_asked.maxBody != 0 && size > m_asked.maxBody)
        Fail(kErrorBodyOverLimit);
    return m_result == 0;
}

// Takes the last details from the handle, then checks the end of the body and decodes it, in that
// order: Content-Length counts the coded bytes, so the size has to be compared before DecodeBody
// replaces them.
void CRequestHttx::FinishBody()
{
    QueryResponseInfo();
    m_state = eRequest_Done;
    if (IsRedirect())
        ++m_redirectCount;
    if (!m_headChecked)
        return;
    const bool closed = m_connectionClosed || WasConnectionClosed(m_handle);
    const int error = CheckAnswerEnd(m_head, m_response.Size(), closed);
    if (error != 0) {
        Fail(error);
        return;
    }
    DecodeBody();
}

void CRequestHttx::DecodeBody()
{
    if (m_head.coding != eCoding_Gzip && m_head.coding != eCoding_Deflate)
        return;
    CBuffer decoded;
    // The caller's limit also binds the decoded size: a maxBody of 1 MiB allows 1 MiB of output,
    // while 0, or 256 MiB and more, gives 256 MiB.
    const uint32_t limit = m_asked.maxBody != 0 && m_asked.maxBody < kMaxDecodedBody
                               ? static_cast<uint32_t>(m_asked.maxBody)
                               : kMaxDecodedBody;
    const int error = DecodeContent(static_cast<ContentCoding>(m_head.coding), m_response.Data(),
                                    m_response.Size(), limit, decoded);
    if (error != 0) {
        Fail(error);
        return;
    }
    // The coded bytes are replaced only once decoding has succeeded, so partial output never
    // becomes the response.
    m_response.Attach(decoded);
}

// Makes one pass: it reads until a step is pending, the body ends or something fails. The returned
// state does not tell success, so m_result and m_error have to be looked at too. After a pending
// step the completion goes to CompleteAsync, and then this is called again to carry on.
int CRequestHttx::ReadResponse()
{
    if (m_state == eRequest_Sent)
        m_state = eRequest_Reading;
    if (m_state != eRequest_Reading) {
        m_error = kErrorInvalidHandle;
        m_result = kRequestFailed;
        return m_state;
    }
    m_error = 0;
    m_bytesRead = 0;
    if (m_stats.passes++ == 0 && m_limits.IsStarted())
        m_stats.firstByteUs =
            static_cast<uint64_t>((MonotonicNowMs() - m_limits.SentAtMs()) * 1000);
    HINTERNET handle = static_cast<HINTERNET>(m_handle);
    // A failure left by CompleteAsync ends the pass here, since both the head check and the loop
    // need m_result to be 0.
    if (m_readError != 0) {
        m_error = static_cast<int>(m_readError);
        m_result = kRequestFailed;
    }
    if (m_result == 0 && !m_headChecked) {
        const int64_t prepareStart = NowUs();
        CheckHead();
        m_stats.prepareUs += static_cast<uint64_t>(NowUs() - prepareStart);
    }
    // Starts as false on each pass, so reading on without a query happens only after a read of
    // this same pass returned data at once.
    bool lastReadGotData = false;
    while (m_result == 0) {
        CommitReadBlock();
        if (!CheckBodyGrowth())
            break;
        DWORD count = 0;
        if (m_lateCountKnown) {
            // The count of a query that completed later.
            count = m_lateCount;
            m_lateCountKnown = false;
        } else if (lastReadGotData && m_readBlock != 0) {
            // Data came at once: read on without asking first; a read of nothing marks the end.
            count = m_readBlock;
        } else {
            m_pendingStep = ePending_Query;
            const int64_t queryStart = NowUs();
            const BOOL answered = WinInet().InternetQueryDataAvailable(handle, &count, 0, 0);
            // The error is fetched before the clock is read, because a later call could overwrite
            // it.
            const DWORD queryError = answered ? 0 : GetLastError();
            m_stats.queryCallUs += static_cast<uint64_t>(NowUs() - queryStart);
            ++m_stats.queryCalls;
            if (!answered) {
                m_error = static_cast<int>(queryError);
                if (m_error != kErrorIoPending) {
                    m_pendingStep = ePending_None;
                    m_result = kRequestFailed;
                } else {
                    ++m_stats.pendingQueries;
                    m_pendingSinceUs = NowUs();
                }
                break;
            }
            m_pendingStep = ePending_None;
        }
        m_bytesAvailable = count;
        if (count == 0) {
            FinishBody();
            break;
        }
        uint32_t length =
            m_readBlock != 0 ? m_readBlock : std::max<uint32_t>(count, kPlainReadSlice);
        length = std::min(length, ReadRoomLeft());
        if (length == 0 || !EnsureResponseRoom(m_response, length, m_stats)) {
            QueryResponseInfo();
            Fail(kErrorInsufficientBuffer);
            break;
        }
        if (m_adaptive)
            m_readStartTime = MonotonicNowMs();
        INTERNET_BUFFERSA& record = ReadRecordOf(m_readRecord);
        // WinINet replaces dwBufferLength with the bytes delivered, so the record is built anew
        // for each read.
        std::memset(&record, 0, sizeof record);
        record.dwStructSize = sizeof record;
        // Taken only after room was made, since growing can move the storage. Until the block is
        // committed or dropped, nothing may resize the response.
        record.lpvBuffer = m_response.WriteAddress(length);
        record.dwBufferLength = length;
        m_readRequested = length;
        m_readPending = true;
        m_pendingStep = ePending_Read;
        const int64_t readStart = NowUs();
        const BOOL read = WinInet().InternetReadFileExA(
            handle, &record, IRF_ASYNC, static_cast<DWORD_PTR>(m_context->ContextValue()));
        const DWORD readError = read ? 0 : GetLastError();
        m_stats.readCallUs += static_cast<uint64_t>(NowUs() - readStart);
        ++m_stats.readCalls;
        // The read finished at once. Its bytes are committed at the top of the next turn, where
        // CheckBodyGrowth tests them before more are read.
        if (read) {
            m_readPending = false;
            m_pendingStep = ePending_None;
            lastReadGotData = record.dwBufferLength != 0;
            if (lastReadGotData)
                continue;
            // A synchronous read of nothing: the body has ended.
            CommitReadBlock();
            FinishBody();
            break;
        }
        m_error = static_cast<int>(readError);
        if (m_error != kErrorIoPending) {
            m_readPending = false;
            m_pendingStep = ePending_None;
            // With the pointer cleared, CommitReadBlock cannot count a block that never arrived.
            record.lpvBuffer = nullptr;
            m_result = kRequestFailed;
        } else {
            ++m_stats.pendingReads;
            m_pendingSinceUs = NowUs();
        }
        break;
    }
    // The connection is gone, so the pending step is given up as a reset. m_readPending is left
    // alone: HasPendingRead still tells whether WinINet holds the block.
    if (m_connectionClosed && m_state == eRequest_Reading && m_error == kErrorIoPending) {
        m_error = kErrorInternetConnectionReset;
        m_result = kRequestFailed;
        m_state = eRequest_Done;
    }
    if (m_result != 0 && m_status == 0)
        QueryResponseInfo();
    return m_state;
}

// Can be called repeatedly: a text already stored is not fetched again, and a failed status query
// keeps the earlier status. The status comes first because it decides whether a Location is looked
// for.
void CRequestHttx::QueryResponseInfo()
{
    if (!m_handle)
        return;
    HINTERNET handle = static_cast<HINTERNET>(m_handle);
    DWORD status = 0;
    DWORD size = sizeof status;
    if (WinInet().HttpQueryInfoA(handle, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status,
                                 &size, nullptr))
        m_status = static_cast<int>(status);
    if (IsRedirect() && m_location.Size() == 0)
        QueryInto(handle, HTTP_QUERY_LOCATION, m_location, false);
    if (m_wantRawRequestHeaders && m_rawRequestHeaders.Size() == 0)
        QueryInto(handle, HTTP_QUERY_RAW_HEADERS_CRLF | HTTP_QUERY_FLAG_REQUEST_HEADERS,
                  m_rawRequestHeaders, true);
    if (m_wantRawResponseHeaders && m_rawResponseHeaders.Size() == 0)
        QueryInto(handle, HTTP_QUERY_RAW_HEADERS_CRLF, m_rawResponseHeaders, true);
}

// A body of announced length was already settled by FinishBody, so only one without a length is
// judged here, and only if nothing failed before. The pointer is cleared before Fail so that the
// closed handle cannot be used again.
void CRequestHttx::CloseHandleCheckingEnd()
{
    if (!m_handle)
        return;
    const bool closed = CloseHandleNotingConnection(m_handle);
    m_handle = nullptr;
    if (m_result == 0 && m_headChecked && m_head.bodyLength < 0 && closed &&
        CheckAnswerEnd(m_head, m_response.Size(), true) != 0)
        Fail(kErrorBodyCut);
}

// Closes without judging the body; a second call finds a null handle and does nothing.
void CRequestHttx::CloseHandle()
{
    if (!m_handle)
        return;
    WinInet().InternetCloseHandle(static_cast<HINTERNET>(m_handle));
    m_handle = nullptr;
}

} // namespace NetEx
