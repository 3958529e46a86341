#pragma once
// The launcher's client of the network library: typed downloads over one connection context,
// reported to the controller on the UI thread.
#include <windows.h>

#include <deque>
#include <mutex>
#include <string>

#include "net/download_errors.h"
#include "net/downloader_notify.h"
#include "net/net_records.h"
#include "net/net_client_win.h"
#include "wire/window_messages.h"

class CLogImplW;

namespace NetEx {
class CRequestHttx;
}

class CDownloader : public NetEx::CNetClient {
public:
    static constexpr int kContextId = 0;
    static constexpr int kContextTimeout = 15000;
    static constexpr uint32_t kContextBlockBound = 0x400000;
    // RELOAD | NO_AUTO_REDIRECT | NO_COOKIES | NO_CACHE_WRITE: downloads never go into WinINet's
    // URL cache (it would hold a second copy of every game file, and writing it halves the speed).
    static constexpr uint32_t kOpenFlags = 0x84280000;
    static constexpr int kKBReadBlock = 102400;
    // The body of a busy answer (502/503) given to the controller as text, at most.
    static constexpr uint32_t kMaxBusyTextBytes = 64 * 1024;

    CDownloader() = default;
    ~CDownloader() override;

    void SetNotify(IDownloaderNotify* notify) { m_notify = notify; }
    void SetLog(CLogImplW* log) { m_log = log; }
    void SetUiWindow(HWND window) { m_uiWindow = window; }
    void SetContextName(const std::string& name) { m_contextName = name; }
    void SetClientVersion(const std::string& version) { m_clientVersion = version; }
    void SetServerUrl(const std::string& url) { m_serverUrl = url; }
    void SetLanguageCode(const std::string& code) { m_languageCode = code; }
    const std::string& GetServerUrl() const { return m_serverUrl; }
    const std::string& GetConnectedServer() const { return m_connectedServer; }
    int GetPendingType() const { return m_pendingType; }
    int GetKBSize() const { return m_kbSize; }

    // UI thread.
    bool DownloadCUDFile(const std::string& url);
    bool DownloadKB(const std::string& url);
    bool DownloadLicense(const std::string& path);
    bool DownloadUpdateXml(const std::string& url);
    // One part of a file: `length` bytes from `begin`, at most kMaxFilePartBytes of them. A
    // longer file is fetched part by part: the caller asks again from begin + the delivered size
    // until the file is complete.
    bool DownloadUpdate(const std::string& url, int begin, int length);
    bool Connect(const std::string& serverUrl);
    void OnRequestDone(NetEx::CRequestHttx* request);
    // Handlers of the three window messages: the messages carry no pointers.
    void OnRequestDoneMessage();
    void OnDownloadBytes(LPARAM bytes);
    void OnTransportErrorMessage();

    // Time limits of every request (download_errors.h): the allowance of the overall deadline,
    // and the rate window with its minimum bytes (tests shorten them).
    void SetTimeLimits(uint32_t allowanceMs, uint32_t windowMs, uint32_t minBytes)
    {
        m_allowanceMs = allowanceMs;
        m_rateWindowMs = windowMs;
        m_minWindowBytes = minBytes;
    }

    // Transport thread.
    void OnRequestProgress(NetEx::CRequestHttx* request) override;
    void OnRequestCompleted(NetEx::CRequestHttx* request) override;
    void OnError(NetEx::NetErrorRecord* record) override;

private:
    bool Send(int type, const std::string& pathAndQuery, int verb, int readBlock,
              const char* extraHeader, uint32_t rangeBegin, uint32_t rangeLength, bool addRange);
    void StartDownload(int type);
    void OnRequestFailed(NetEx::CRequestHttx* request);
    void FollowRedirect(NetEx::CRequestHttx* request);
    void OnKBProbeAnswer(NetEx::CRequestHttx* request);
    void DeliverFilePart(NetEx::CRequestHttx* request, bool error);
    void ReportUnsent(int type);
    void LogLine(const std::string& text);
    std::string WorkingUrlOf(NetEx::CRequestHttx* request);

    std::string m_contextName;
    IDownloaderNotify* m_notify = nullptr;
    CLogImplW* m_log = nullptr;
    std::string m_clientVersion;
    std::string m_serverUrl;
    std::string m_connectedServer;
    std::string m_languageCode;
    bool m_contextPosted = false;
    int m_pendingType = 0;
    int64_t m_kbReceived = 0;
    int m_kbSize = 0;
    HWND m_uiWindow = nullptr;

    // Each download gets a serial number, carried by its requests as their user data, so a late
    // report of an earlier download is never taken for the current one.
    uintptr_t m_serial = 0;
    uint32_t m_allowanceMs = NetEx::kAnswerAllowanceMs;
    uint32_t m_rateWindowMs = NetEx::kRateWindowMs;
    uint32_t m_minWindowBytes = NetEx::kMinWindowBytes;

    std::mutex m_queueLock;
    std::deque<NetEx::CRequestHttx*> m_done;
    std::deque<NetEx::NetErrorRecord> m_errors;
};
