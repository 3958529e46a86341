#pragma once
// The transport: one thread with a hidden message-only window that owns every WinINet handle of
// the process. Clients queue commands; the window message only wakes the thread, so no pointer is
// ever taken from a window message.
#include <windows.h>
#include <wininet.h>

#include <deque>
#include <list>
#include <mutex>

#include "foundation/log_callback.h"
#include "foundation/thread_win.h"
#include "net/net_records.h"

namespace NetEx {

class CNetClient;
class CContextHttx;
class CRequestHttx;

// Sets an event when it goes out of scope, so a waiting caller is released on every path.
class CEventRiser {
public:
    explicit CEventRiser(HANDLE event) : m_event(event) {}
    ~CEventRiser()
    {
        if (m_event)
            SetEvent(m_event);
    }
    CEventRiser(const CEventRiser&) = delete;
    CEventRiser& operator=(const CEventRiser&) = delete;

private:
    HANDLE m_event;
};

class CNetTransportBase : public CWindowThread {
public:
    static constexpr UINT kWakeMessage = WM_APP + 1;

    CNetTransportBase();
    ~CNetTransportBase() override;

    // Queues a command for the transport thread and wakes it. False (nothing queued) when the
    // transport has no window or the wake-up cannot be posted; the caller still owns the record.
    bool PostCommand(UINT message, WPARAM wParam, LPARAM lParam);
    bool GetResult() const { return m_result; }
    HANDLE ReadyEvent() const { return m_readyEvent; }

protected:
    int OnWake(WPARAM, LPARAM);
    int OnSetLogTimeZone(WPARAM wParam, LPARAM lParam);
    // Gives the stored time zone to every open request log.
    virtual void ApplyLogTimeZone() = 0;
    int OnQueryStatistics(WPARAM wParam, LPARAM lParam);
    virtual int OnDetachClient(WPARAM wParam, LPARAM lParam) = 0;
    // Commands that were queued but will never run are given back to this for deletion.
    virtual void DropCommand(UINT message, WPARAM wParam, LPARAM lParam) = 0;
    void DropQueuedCommands();
    void SetAccepting(bool accepting);
    bool CreateTransportWindow();

    int64_t m_logTimeZoneOffset = 0;
    intptr_t m_logTimeZoneBias = 0;
    std::atomic<bool> m_result{false};
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;

private:
    struct Command {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::mutex m_queueLock;
    std::deque<Command> m_queue;
    bool m_accepting = false;
    std::map<UINT, std::function<int(WPARAM, LPARAM)>> m_commands;

protected:
    void AddCommand(UINT message, std::function<int(WPARAM, LPARAM)> handler)
    {
        m_commands[message] = handler;
    }
};

class CHttxTransport : public CNetTransportBase {
public:
    CHttxTransport();
    ~CHttxTransport() override;

    bool OpenSession(const TransportSettings& settings);
    bool SetLogSettings(TransportLogSettings* settings);
    bool NewContext(CNetClient* client, CContextHttx*& context);
    bool IsSessionOpen() const { return m_sessionOpen; }
    HINTERNET Session() const { return m_session; }
    const TransportLogSettings* LogSettings() const { return m_logSettings; }
    int64_t LogTimeZoneOffset() const { return m_logTimeZoneOffset; }
    int32_t LogTimeZoneBias() const { return static_cast<int32_t>(m_logTimeZoneBias); }
    void AddBytesSent(uint64_t n) { m_bytesSent += n; }
    void AddBytesReceived(uint64_t n) { m_bytesReceived += n; }
    uint64_t BytesSent() const { return m_bytesSent; }
    uint64_t BytesReceived() const { return m_bytesReceived; }
    // Where the transport reports what the request logs cannot hold (the launcher log). Set before start.
    void SetLauncherLog(LogCallback callback, void* user)
    {
        m_launcherLog = callback;
        m_launcherLogUser = user;
    }
    void ReportLogFailure(const std::string& contextName, int error);
    // Number of contexts (transport thread, or after it ended).
    size_t ContextCount() const { return m_contexts.size(); }

protected:
    int OnOpenSession(WPARAM wParam, LPARAM lParam);
    int OnCloseSession(WPARAM wParam, LPARAM lParam);
    int OnSetLogSettings(WPARAM wParam, LPARAM lParam);
    int OnCreateContext(WPARAM wParam, LPARAM lParam);
    int OnModifyContext(WPARAM wParam, LPARAM lParam);
    int OnDestroyContext(WPARAM wParam, LPARAM lParam);
    int OnSendRequest(WPARAM wParam, LPARAM lParam);
    int OnCancelRequest(WPARAM wParam, LPARAM lParam);
    int OnInternetStatus(WPARAM wParam, LPARAM lParam);
    int OnTimer(WPARAM wParam, LPARAM lParam);
    void ApplyLogTimeZone() override;
    int OnDetachClient(WPARAM wParam, LPARAM lParam) override;
    void DropCommand(UINT message, WPARAM wParam, LPARAM lParam) override;
    void RemoveContexts(CNetClient* client);
    CContextHttx* FindContext(CNetClient* client, int id);
    void ReportError(CNetClient* client, int kind, int error, int contextId, int requestId,
                     uintptr_t requestUserData = 0);
    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                        LPVOID info, DWORD infoLength);

    std::atomic<bool> m_sessionOpen{false};
    HINTERNET m_session = nullptr;
    TransportLogSettings* m_logSettings = nullptr;
    std::list<CContextHttx*> m_contexts;
    LogCallback m_launcherLog = nullptr;
    void* m_launcherLogUser = nullptr;
};

class CNetTransport : public CHttxTransport {
public:
    CNetTransport() = default;
    ~CNetTransport() override;
    bool InitInstance() override;
    void OnExit(bool normalEnd) override;
};

// Requests whose handle was closed while WinINet may still write into them wait here until
// WinINet reports the handle closed.
void ParkRequestUntilHandleClosed(CRequestHttx* request);
size_t ParkedRequestCount();
// True when WinINet reported the connection of this request handle closed.
bool WasConnectionClosed(void* requestHandle);
// Closes a request handle; true when WinINet reported its connection closed before or while
// closing (a connection that could not be kept for the next request).
bool CloseHandleNotingConnection(void* requestHandle);
// Drops WinINet's idle kept-alive connections, so that no later request reuses one of them.
void DropIdleConnections();
// Drops the idle connections again once WinINet reports this request handle closed: a refused
// answer may have left bytes on its connection, and WinINet may pool that connection only when
// its last reference to the handle goes, after the close call returned.
void DropIdleConnectionsWhenClosed(void* requestHandle);
// A monotonic clock in microseconds.
int64_t NetClockUs();

} // namespace NetEx
