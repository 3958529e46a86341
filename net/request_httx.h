#pragma once
// One HTTP(S) request of the network library: what the client asks for, and what came back.
// The WinINet steps (open, send, the asynchronous read loop) run on the transport thread.
#include <cstdint>
#include <string>

#include "foundation/buffer.h"
#include "net/download_rules.h"
#include "net/request_time_limits.h"
#include "net/url_components.h"

namespace NetEx {

class CContextHttx;

enum RequestVerb { eVerb_Get = 0, eVerb_Post = 1, eVerb_Delete = 2, eVerb_Head = 3 };
enum RequestState {
    eRequest_New = 0,
    eRequest_Opened = 1,
    eRequest_Sent = 2,
    eRequest_Reading = 3,
    eRequest_Done = 4
};

constexpr int kRequestFailed = 4;
constexpr int kErrorIoPending = 997;
constexpr int kErrorInvalidHandle = 6;
constexpr int kErrorInsufficientBuffer = 122;
constexpr int kErrorInternetOperationCancelled = 12017;
constexpr int kErrorInternetConnectionReset = 12031;
constexpr uint32_t kAdaptiveFirstBlock = 8192;
// A read into all free space (read block 0) takes at most this much at a time, so that the rate
// window sees the bytes arrive.
constexpr uint32_t kPlainReadSlice = 64 * 1024;
constexpr size_t kMaxBoundaryLength = 64;

class IRequestHttx {
public:
    virtual ~IRequestHttx() = default;
    virtual int GetContextId() const = 0;
    virtual int GetRequestId() const = 0;
    virtual CUrlComponents& GetUrl() = 0;
    virtual CUrlComponents& GetFirstUrl() = 0;
    virtual int GetVerb() const = 0;
    virtual int GetTimeout() const = 0;
    virtual uint32_t GetOpenFlags() const = 0;
    virtual uint32_t GetSecurityFlags() const = 0;
    virtual int GetBytesRead() const = 0;
    virtual uint32_t GetResponseSize() const = 0;
    virtual CBuffer& GetHeaders() = 0;
    virtual CBuffer& GetBody() = 0;
    virtual CBuffer& GetLocation() = 0;
    virtual CBuffer& GetRawRequestHeaders() = 0;
    virtual CBuffer& GetRawResponseHeaders() = 0;
    virtual CBuffer& GetResponse() = 0;
    virtual int GetResult() const = 0;
    virtual int GetHttpStatus() const = 0;
    virtual int GetError() const = 0;
    virtual bool IsRedirect() const = 0;
    virtual int GetRedirectCount() const = 0;
    virtual uint32_t GetBlockSize() const = 0;
    virtual bool IsAdaptiveBlock() const = 0;
    virtual uintptr_t GetUserData() const = 0;
    virtual void SetIds(int contextId, int requestId) = 0;
    virtual void SetFirstUrl(const char* text) = 0;
    virtual void SetUrl(const char* text) = 0;
    virtual void Setup(int contextId, int requestId, const char* url, bool mergeArgs, int verb,
                       int timeout, uint32_t openFlags, uint32_t securityFlags, int readBlock,
                       bool wantRawRequestHeaders, bool wantRawResponseHeaders,
                       const char* maskPattern, const char* maskReplacement) = 0;
    virtual void SetArgs(const char* text) = 0;
    virtual void SetUserData(uintptr_t value) = 0;
    virtual void AddHeader(const char* text) = 0;
    // "Range: bytes=begin-last" for `length` bytes (the last byte is inclusive); an open end
    // when `length` is 0.
    virtual void AddRange(uint32_t begin, uint32_t length) = 0;
    virtual void AddContentLength(uint32_t length) = 0;
    virtual void BeginMultipart(const char* boundary) = 0;
    virtual void AppendBody(const void* bytes, uint32_t count) = 0;
    virtual void TakeBody(CBuffer& buffer) = 0;
    virtual bool AddFormPart(const char* name, const char* fileName, const char* contentType) = 0;
    virtual bool EndMultipart() = 0;
};

// Where the transport spent a request's time (microseconds), for the download benchmark.
struct TransferStats {
    uint32_t passes = 0; // read passes (ReadResponse calls)
    uint32_t readCalls = 0;
    uint32_t pendingReads = 0; // reads that completed later
    uint32_t queryCalls = 0;
    uint32_t pendingQueries = 0;
    uint32_t growths = 0; // times the response buffer moved
    uint64_t readCallUs = 0; // inside InternetReadFileExA
    uint64_t queryCallUs = 0; // inside InternetQueryDataAvailable
    uint64_t waitUs = 0; // from a pending step until its completion is handled
    uint64_t firstByteUs = 0; // from the send until the first read pass
    uint64_t prepareUs = 0; // judging the head and making room for the body
    uint64_t handoverUs = 0; // from WinINet's completion until the transport thread handles it
    uint32_t completions = 0;
};

class CRequestHttx : public IRequestHttx {
public:
    CRequestHttx();
    // The copy used to send a request again after a redirect: what was asked is kept, the
    // progress and the answer start anew.
    CRequestHttx(const CRequestHttx& other);
    CRequestHttx& operator=(const CRequestHttx&) = delete;
    ~CRequestHttx() override;

    int GetContextId() const override { return m_contextId; }
    int GetRequestId() const override { return m_requestId; }
    CUrlComponents& GetUrl() override { return m_url; }
    CUrlComponents& GetFirstUrl() override { return m_firstUrl; }
    int GetVerb() const override { return m_verb; }
    int GetTimeout() const override { return m_timeout; }
    uint32_t GetOpenFlags() const override { return m_openFlags; }
    uint32_t GetSecurityFlags() const override { return m_securityFlags; }
    int GetBytesRead() const override { return m_bytesRead; }
    uint32_t GetResponseSize() const override { return m_response.Size(); }
    CBuffer& GetHeaders() override { return m_headers; }
    CBuffer& GetBody() override { return m_body; }
    CBuffer& GetLocation() override { return m_location; }
    CBuffer& GetRawRequestHeaders() override { return m_rawRequestHeaders; }
    CBuffer& GetRawResponseHeaders() override { return m_rawResponseHeaders; }
    CBuffer& GetResponse() override { return m_response; }
    int GetResult() const override { return m_result; }
    int GetHttpStatus() const override { return m_status; }
    int GetError() const override { return m_error; }
    bool IsRedirect() const override { return m_status >= 300 && m_status <= 399; }
    int GetRedirectCount() const override { return m_redirectCount; }
    uint32_t GetBlockSize() const override { return m_readBlock; }
    bool IsAdaptiveBlock() const override { return m_adaptive; }
    uintptr_t GetUserData() const override { return m_userData; }
    void SetIds(int contextId, int requestId) override;
    void SetFirstUrl(const char* text) override;
    void SetUrl(const char* text) override;
    void Setup(int contextId, int requestId, const char* url, bool mergeArgs, int verb, int timeout,
               uint32_t openFlags, uint32_t securityFlags, int readBlock,
               bool wantRawRequestHeaders, bool wantRawResponseHeaders, const char* maskPattern,
               const char* maskReplacement) override;
    void SetArgs(const char* text) override;
    void SetUserData(uintptr_t value) override { m_userData = value; }
    void AddHeader(const char* text) override;
    void AddRange(uint32_t begin, uint32_t length) override;
    void AddContentLength(uint32_t length) override;
    void BeginMultipart(const char* boundary) override;
    void AppendBody(const void* bytes, uint32_t count) override;
    void TakeBody(CBuffer& buffer) override;
    bool AddFormPart(const char* name, const char* fileName, const char* contentType) override;
    bool EndMultipart() override;

    bool GetMergeArgs() const { return m_mergeArgs; }
    int GetState() const { return m_state; }
    const std::string& GetBoundary() const { return m_boundary; }
    const std::string& GetMaskPattern() const { return m_maskPattern; }
    const std::string& GetMaskReplacement() const { return m_maskReplacement; }
    bool WantsRawResponseHeaders() const { return m_wantRawResponseHeaders; }
    bool IsConnectionClosed() const { return m_connectionClosed; }
    void SetConnectionClosed() { m_connectionClosed = true; }
    void SetContext(CContextHttx* context) { m_context = context; }
    CContextHttx* GetContext() const { return m_context; }
    void LowerBlockTo(uint32_t bound);
    // Next adaptive block after a pass of `bytes` that took `elapsedMs`.
    void AdaptBlock(uint32_t bytes, int64_t elapsedMs, uint32_t bound);

    // Transport-thread steps (WinINet).
    void* GetHandle() const { return m_handle; }
    bool Open();
    bool Send();
    int ReadResponse();
    void CommitReadBlock();
    void QueryResponseInfo();
    void CloseHandle();
    // Closes the handle of a finished request. WinINet ends a chunked or encoded body cut off by
    // its connection as if it were complete, and only closing the handle shows the connection
    // could not be kept: such a body fails as cut.
    void CloseHandleCheckingEnd();
    bool HasPendingRead() const { return m_readPending; }
    // The outcome of an asynchronous read or query (WinINet's INTERNET_ASYNC_RESULT), before the
    // block is committed: a failure carries its error; a query or a read that succeeded carries
    // its late byte count in the error field, as the platform documents (0 for a read leaves the
    // count WinINet wrote into the read record).
    void CompleteAsync(bool succeeded, uint32_t error);
    // Takes over the answer of a request whose read block WinINet still holds (copied, not moved).
    void TakeAnswerOf(const CRequestHttx& other);
    void Fail(int error);
    const TransferStats& GetStats() const { return m_stats; }
    void CountHandover(int64_t us)
    {
        m_stats.handoverUs += static_cast<uint64_t>(us);
        ++m_stats.completions;
    }

    // What the answer must be (checked when its head arrives and when its body ends), and the
    // time limits of the request. Both are kept by the redirect copy.
    void SetAnswerExpectation(const AnswerExpectation& asked) { m_asked = asked; }
    const AnswerExpectation& GetAnswerExpectation() const { return m_asked; }
    // The head of the answer arrived and was the one asked for.
    bool IsHeadAccepted() const { return m_headChecked && m_head.error == 0; }
    // The rules are those of request_time_limits.h: the deadline is the allowance plus the time
    // the expected body takes at the minimum rate.
    void SetTimeLimits(uint32_t allowanceMs, uint32_t rateWindowMs, uint32_t minWindowBytes);
    // Called with the monotonic clock (foundation/clocks.h) when the request is sent, and
    // whenever bytes of its body arrive.
    void StartClock(int64_t nowMs);
    void CountArrived(uint32_t bytes) { m_limits.CountArrived(bytes); }
    // 0 while the request is within its limits, else kErrorDeadlinePassed or kErrorTooSlow.
    // Starts a new rate window when the current one has ended well.
    int CheckTimeLimits(int64_t nowMs);

private:
    // Transport-thread helpers of ReadResponse.
    bool CheckHead();
    bool CheckBodyGrowth();
    void FinishBody();
    void DecodeBody();
    uint32_t ReadRoomLeft() const;
    CContextHttx* m_context = nullptr;
    void* m_handle = nullptr;
    int m_state = eRequest_New;
    uint32_t m_bytesAvailable = 0;
    // Storage of the INTERNET_BUFFERSA record WinINet fills for an outstanding read.
    alignas(8) unsigned char m_readRecord[64] = {};
    bool m_readPending = false;
    uint32_t m_readError = 0;
    // What WinINet is working on asynchronously: a read into the record, or a query of the bytes
    // available (whose count then arrives in place of an error).
    enum PendingStep { ePending_None, ePending_Read, ePending_Query };
    PendingStep m_pendingStep = ePending_None;
    bool m_lateCountKnown = false;
    uint32_t m_lateCount = 0;
    uint32_t m_readRequested = 0;
    TransferStats m_stats;
    int64_t m_pendingSinceUs = 0;
    AnswerExpectation m_asked;
    AnswerHead m_head;
    bool m_headChecked = false;
    CRequestTimeLimits m_limits;
    int m_contextId = -1;
    int m_requestId = -1;
    CUrlComponents m_firstUrl;
    CUrlComponents m_url;
    bool m_mergeArgs = true;
    int m_verb = eVerb_Get;
    int m_timeout = 0;
    uint32_t m_openFlags = 0;
    uint32_t m_securityFlags = 0;
    int m_bytesRead = 0;
    CBuffer m_headers;
    CBuffer m_body;
    CBuffer m_location;
    bool m_wantRawRequestHeaders = false;
    bool m_wantRawResponseHeaders = false;
    CBuffer m_rawRequestHeaders;
    CBuffer m_rawResponseHeaders;
    CBuffer m_response;
    int m_redirectCount = 0;
    bool m_connectionClosed = false;
    uintptr_t m_userData = 0;
    std::string m_boundary;
    std::string m_maskPattern;
    std::string m_maskReplacement;
    uint32_t m_readBlock = 0;
    bool m_adaptive = false;
    int64_t m_readStartTime = 0;
    int m_result = 0;
    int m_status = 0;
    int m_error = 0;
};

// Adaptive block: aims at one second of data per read, at most doubling, within [8192, bound].
uint32_t NextAdaptiveBlock(uint32_t bytes, int64_t elapsedMs, uint32_t bound);
// The final steps of the one-at-a-time hash, used to mix the boundary's random values.
uint32_t MixBoundaryValue(uint32_t x);

} // namespace NetEx
