/*
 * Runs WinINet sessions on one window thread. Callers put commands in a locked queue, a window
 * message wakes the thread, and handlers there manage the contexts and pass requests to them.
 * WinINet's own threads enter through StatusCallback, which notes closed connections and handles
 * at once under global locks and posts the reports that contexts need to the same queue. An object
 * handed over with a command is freed or passed on by its handler, or freed by DropCommand when
 * the handler cannot run. Commands are accepted only between InitInstance and OnExit.
 */
#include "net/net_transport_win.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <set>
#include <memory>

#include <algorithm>

#include "foundation/clocks.h"
#include "foundation/connection_log.h"
#include "net/context_httx_win.h"
#include "net/net_client_win.h"
#include "net/request_httx.h"
#include "net/wininet_functions_win.h"

namespace NetEx {

namespace {

const wchar_t kWindowClass[] = L"NetTransportWndClass";
constexpr DWORD kInternetStateConnected = 1;
constexpr DWORD kInternetStateDisconnectedByUser = 0x10;
// A smaller limit is raised to this when a session opens; a larger one stays.
constexpr DWORD kMinConnectionsPerServer = 32;
// Limits two waits: for one handle in CloseHandleNotingConnection, and for all parked requests
// together in OnExit.
constexpr DWORD kHandleClosingWaitMs = 3000;

// The one transport of the process, read by WinINet's threads in the status callback.
std::mutex g_transportLock;
// Set in InitInstance and cleared in OnExit. StatusCallback keeps the lock while it posts, so the
// transport cannot go away between the null test and the post.
CHttxTransport* g_transport = nullptr;

std::mutex g_parkedLock;
// Owns requests whose handle is being closed, until WinINet reports that handle closed.
std::map<HINTERNET, CRequestHttx*> g_parked;

// Request handles whose connection WinINet reported closed, noted on WinINet's threads at once:
// the posted report may arrive after the request has finished.
std::mutex g_closedLock;
// A mark lasts until its handle is reported closed, so a later request that gets the same handle
// value does not inherit it.
std::set<HINTERNET> g_closed;
// Request handles being closed by CloseHandleNotingConnection: whether their connection closed
// meanwhile, and whether WinINet reported the handle itself closed.
struct ClosingHandle {
    bool connectionClosed = false;
    bool handleClosed = false;
};
// Guarded by g_closedLock, like g_closed. An entry exists only while CloseHandleNotingConnection
// is waiting for that handle.
std::map<HINTERNET, ClosingHandle> g_closing;
std::condition_variable g_handleClosed;
// Request handles of refused answers: once WinINet has let go of their connection (perhaps into
// its pool of idle connections, on one of its own threads, after the close call returned), the
// idle connections are dropped.
std::set<HINTERNET> g_dropIdleOnClose;

constexpr UINT_PTR kTimeLimitTimer = 1;
constexpr UINT kTimeLimitPeriodMs = 1000;

// Runs for every closed handle, so one that is not parked is normal and ignored. The request is
// taken out under the lock but deleted after it, so its destructor does not run with g_parkedLock
// held.
void ReleaseParked(HINTERNET handle)
{
    CRequestHttx* request = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_parkedLock);
        auto it = g_parked.find(handle);
        if (it == g_parked.end())
            return;
        request = it->second;
        g_parked.erase(it);
    }
    delete request;
}

} // namespace

int64_t NetClockUs()
{
    // Whole counter ticks per microsecond, worked out once: a 10 MHz counter gives 10, so
    // 25,000,000 ticks read as 2,500,000. The floor of 1 keeps a counter slower than 1 MHz from
    // causing a division by zero.
    static const int64_t ticksPerUs = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart >= 1000000 ? f.QuadPart / 1000000 : 1;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return now.QuadPart / ticksPerUs;
}

// Meaningful only while the handle is open, because the mark is erased when WinINet reports the
// handle closed.
bool WasConnectionClosed(void* requestHandle)
{
    std::lock_guard<std::mutex> lock(g_closedLock);
    return g_closed.count(static_cast<HINTERNET>(requestHandle)) != 0;
}

// Closes the handle, waits for WinINet to confirm it, and tells whether the connection closed
// before or during that time. Must not be called with g_closedLock held, since it takes that lock
// itself.
bool CloseHandleNotingConnection(void* requestHandle)
{
    HINTERNET handle = static_cast<HINTERNET>(requestHandle);
    {
        std::lock_guard<std::mutex> lock(g_closedLock);
        // The entry must exist before the close call, as the callback may run inside it. It starts
        // from the mark in g_closed because the closing report erases that mark.
        g_closing[handle].connectionClosed = g_closed.count(handle) != 0;
    }
    WinInet().InternetCloseHandle(handle);
    // WinINet drops the connection of an unfinished body when the handle's last user lets go,
    // which may be one of its own threads still finishing the last read, after this call.
    // Unknown after the wait counts as closed: a whole body may then be refused, never a cut one
    // accepted.
    std::unique_lock<std::mutex> lock(g_closedLock);
    // The wait gives up the lock while it sleeps, which lets StatusCallback fill in the entry. The
    // predicate also covers a report that came before the wait began.
    const bool known =
        g_handleClosed.wait_for(lock, std::chrono::milliseconds(kHandleClosingWaitMs),
                                [&] { return g_closing[handle].handleClosed; });
    const bool closed = !known || g_closing[handle].connectionClosed;
    g_closing.erase(handle);
    return closed;
}

// Reached from StatusCallback too, where it is called after g_closedLock is released.
void DropIdleConnections()
{
    WinInet().InternetSetOptionA(nullptr, INTERNET_OPTION_SETTINGS_CHANGED, nullptr, 0);
}

// Call this before closing the handle: the entry is used up by the closing report, and one added
// later would not be acted on for that close. A null handle is ignored.
void DropIdleConnectionsWhenClosed(void* requestHandle)
{
    if (!requestHandle)
        return;
    std::lock_guard<std::mutex> lock(g_closedLock);
    g_dropIdleOnClose.insert(static_cast<HINTERNET>(requestHandle));
}

// Takes ownership of the request. Without a handle there is no report to wait for, so the request
// is deleted at once. The handle is kept in a local because the request may already be gone by the
// time the close call returns.
void ParkRequestUntilHandleClosed(CRequestHttx* request)
{
    HINTERNET handle = static_cast<HINTERNET>(request->GetHandle());
    if (!handle) {
        delete request;
        return;
    }
    {
        std::lock_guard<std::mutex> lock(g_parkedLock);
        g_parked[handle] = request;
    }
    // WinINet may report the handle closed from inside this call: the request is parked first.
    WinInet().InternetCloseHandle(handle);
}

size_t ParkedRequestCount()
{
    std::lock_guard<std::mutex> lock(g_parkedLock);
    return g_parked.size();
}

// ---- CNetTransportBase

CNetTransportBase::CNetTransportBase() : CWindowThread("CNetTransport thread")
{
    // One window message serves all commands; the command number only selects the handler in
    // m_commands.
    AddHandler(kWakeMessage, this, &CNetTransportBase::OnWake);
    AddCommand(eNetMessage_SetLogTimeZone,
               [this](WPARAM w, LPARAM l) { return OnSetLogTimeZone(w, l); });
    AddCommand(eNetMessage_QueryStatistics,
               [this](WPARAM w, LPARAM l) { return OnQueryStatistics(w, l); });
    AddCommand(eNetMessage_DetachClient,
               [this](WPARAM w, LPARAM l) { return OnDetachClient(w, l); });
}

CNetTransportBase::~CNetTransportBase() = default;

// On false nothing was queued and whatever the parameters point to still belongs to the caller. On
// true it belongs to the queue.
bool CNetTransportBase::PostCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    if (!m_window || !m_accepting)
        return false;
    m_queue.push_back(Command{message, wParam, lParam});
    // The lock is still held here, so neither OnWake nor another poster can touch the queue and
    // pop_back removes exactly the command just added.
    if (!PostMessageW(m_window, kWakeMessage, 0, 0)) {
        m_queue.pop_back();
        return false;
    }
    return true;
}

// Empties the whole queue on one wake message, so later wake messages may find nothing to do. With
// three commands queued, the first wake runs all three and the other two return at once.
int CNetTransportBase::OnWake(WPARAM, LPARAM)
{
    for (;;) {
        Command command;
        {
            std::lock_guard<std::mutex> lock(m_queueLock);
            if (m_queue.empty())
                return 0;
            command = m_queue.front();
            m_queue.pop_front();
        }
        // The lock is released by now, so a handler may itself post commands; they are picked up
        // by this same loop.
        auto it = m_commands.find(command.message);
        if (it != m_commands.end()) {
            try {
                it->second(command.wParam, command.lParam);
            } catch (...) {
                // never across the window procedure
            }
        } else {
            DropCommand(command.message, command.wParam, command.lParam);
        }
    }
}

// Shares the lock with PostCommand: once this returns after false, no further command can enter
// the queue.
void CNetTransportBase::SetAccepting(bool accepting)
{
    std::lock_guard<std::mutex> lock(m_queueLock);
    m_accepting = accepting;
}

void CNetTransportBase::DropQueuedCommands()
{
    std::deque<Command> left;
    {
        std::lock_guard<std::mutex> lock(m_queueLock);
        // The queue is emptied by a swap so that DropCommand, which deletes objects and raises
        // events, runs without the lock.
        left.swap(m_queue);
    }
    for (const Command& c : left)
        DropCommand(c.message, c.wParam, c.lParam);
}

int CNetTransportBase::OnSetLogTimeZone(WPARAM wParam, LPARAM lParam)
{
    // The step through intptr_t keeps the sign in a 32-bit build: an offset of -3600 arrives as
    // 4294963696 and becomes -3600 again. Widened directly, it would stay a large positive number.
    m_logTimeZoneOffset = static_cast<int64_t>(static_cast<intptr_t>(wParam));
    m_logTimeZoneBias = static_cast<intptr_t>(lParam);
    ApplyLogTimeZone();
    return 0;
}

int CNetTransportBase::OnQueryStatistics(WPARAM wParam, LPARAM)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    if (!client)
        return 0;
    NetStatisticsRecord* record = new NetStatisticsRecord;
    record->bytesSent = m_bytesSent;
    record->bytesReceived = m_bytesReceived;
    // The record now belongs to the client, whose default callback deletes it.
    client->OnStatistics(record);
    return 0;
}

bool CNetTransportBase::CreateTransportWindow()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    // The class outlives a single transport, so a later one finds it here. If another thread
    // registers it between this test and the registration, the already-exists error counts as
    // success.
    if (!GetClassInfoExW(module, kWindowClass, &wc)) {
        wc = {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &CWindowThread::WindowProc;
        wc.hInstance = module;
        wc.lpszClassName = kWindowClass;
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
            return false;
    }
    // Message-only: not enumerable as a top-level window, no broadcasts.
    m_window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module,
                               nullptr);
    return m_window != nullptr;
}

// ---- CHttxTransport

CHttxTransport::CHttxTransport()
{
    AddCommand(eNetMessage_OpenSession, [this](WPARAM w, LPARAM l) { return OnOpenSession(w, l); });
    AddCommand(eNetMessage_CloseSession,
               [this](WPARAM w, LPARAM l) { return OnCloseSession(w, l); });
    AddCommand(eNetMessage_SetLogSettings,
               [this](WPARAM w, LPARAM l) { return OnSetLogSettings(w, l); });
    AddCommand(eNetMessage_CreateContext,
               [this](WPARAM w, LPARAM l) { return OnCreateContext(w, l); });
    AddCommand(eNetMessage_ModifyContext,
               [this](WPARAM w, LPARAM l) { return OnModifyContext(w, l); });
    AddCommand(eNetMessage_DestroyContext,
               [this](WPARAM w, LPARAM l) { return OnDestroyContext(w, l); });
    AddCommand(eNetMessage_SendRequest, [this](WPARAM w, LPARAM l) { return OnSendRequest(w, l); });
    AddCommand(eNetMessage_CancelRequest,
               [this](WPARAM w, LPARAM l) { return OnCancelRequest(w, l); });
    AddCommand(eNetMessage_InternetStatus,
               [this](WPARAM w, LPARAM l) { return OnInternetStatus(w, l); });
    AddHandler(WM_TIMER, this, &CHttxTransport::OnTimer);
}

int CHttxTransport::OnTimer(WPARAM wParam, LPARAM)
{
    if (wParam != kTimeLimitTimer)
        return 0;
    const int64_t now = MonotonicNowMs();
    // CheckTimeLimits may lead to contexts being removed, so the loop walks a copy and looks each
    // pointer up in the live list first. A context deleted by an earlier step is then skipped
    // instead of used.
    const std::list<CContextHttx*> contexts = m_contexts;
    for (CContextHttx* context : contexts)
        if (std::find(m_contexts.begin(), m_contexts.end(), context) != m_contexts.end())
            context->CheckTimeLimits(now);
    return 0;
}

void CHttxTransport::ApplyLogTimeZone()
{
    for (CContextHttx* context : m_contexts)
        context->SetLogTimeZone(m_logTimeZoneOffset, static_cast<int32_t>(m_logTimeZoneBias));
}

CHttxTransport::~CHttxTransport()
{
    for (CContextHttx* context : m_contexts) {
        context->Close();
        delete context;
    }
    m_contexts.clear();
    delete m_logSettings;
}

// Blocks until the transport thread has handled the command, so calling it on that thread would
// wait forever. The wait also keeps settings valid, since the command carries just a pointer to
// the caller's object.
bool CHttxTransport::OpenSession(const TransportSettings& settings)
{
    if (m_sessionOpen || !m_window || !m_readyEvent)
        return false;
    // Cleared before posting: a signal left from earlier would end the wait before the handler had
    // run.
    ResetEvent(m_readyEvent);
    if (!PostCommand(eNetMessage_OpenSession, 0, reinterpret_cast<LPARAM>(&settings)))
        return false;
    if (WaitForSingleObject(m_readyEvent, INFINITE) != WAIT_OBJECT_0)
        return false;
    ResetEvent(m_readyEvent);
    return m_result;
}

// Takes ownership of settings whether or not the command could be queued. True means queued, not
// yet applied.
bool CHttxTransport::SetLogSettings(TransportLogSettings* settings)
{
    if (!m_sessionOpen ||
        !PostCommand(eNetMessage_SetLogSettings, 0, reinterpret_cast<LPARAM>(settings))) {
        delete settings;
        return false;
    }
    return true;
}

bool CHttxTransport::NewContext(CNetClient* client, CContextHttx*& context)
{
    if (!m_sessionOpen || !client)
        return false;
    // The context passed in is replaced, so it must be null or owned by the caller. A refused call
    // leaves it untouched.
    delete context;
    context = new CContextHttx;
    return true;
}

void CHttxTransport::ReportLogFailure(const std::string& contextName, int error)
{
    if (!m_launcherLog)
        return;
    const std::string line = "Request log of " + contextName + " cannot be opened (error " +
                             std::to_string(error) + "); requests go on without it";
    m_launcherLog(m_launcherLogUser, line.c_str(), 1);
}

int CHttxTransport::OnOpenSession(WPARAM, LPARAM lParam)
{
    CEventRiser riser(m_readyEvent);
    // Failure is the starting value, so each early return below reports it without further work.
    m_result = false;
    const TransportSettings* settings = reinterpret_cast<const TransportSettings*>(lParam);
    if (m_sessionOpen || !settings)
        return 0;
    std::string missing;
    if (!LoadWinInet(missing)) {
        if (m_launcherLog) {
            const std::string line =
                "Net transport cannot start: " + missing + " is missing in the system folder";
            m_launcherLog(m_launcherLogUser, line.c_str(), 1);
        }
        return 0;
    }
    // The asynchronous flag makes WinINet report completion through StatusCallback instead of
    // blocking this thread. Empty proxy strings are passed as null, meaning none given.
    HINTERNET session = WinInet().InternetOpenA(
        settings->agent.c_str(), static_cast<DWORD>(settings->accessType),
        settings->proxy.empty() ? nullptr : settings->proxy.c_str(),
        settings->proxyBypass.empty() ? nullptr : settings->proxyBypass.c_str(),
        INTERNET_FLAG_ASYNC);
    if (!session)
        return 0;
    // Installed before any context opens, because handles made from the session inherit its
    // callback.
    if (WinInet().InternetSetStatusCallbackA(session, &CHttxTransport::StatusCallback) ==
        INTERNET_INVALID_STATUS_CALLBACK) {
        WinInet().InternetCloseHandle(session);
        return 0;
    }
    INTERNET_CONNECTED_INFO state = {};
    DWORD size = sizeof state;
    // A user's offline setting would keep requests off the network, so the state is switched back
    // to connected.
    if (WinInet().InternetQueryOptionA(session, INTERNET_OPTION_CONNECTED_STATE, &state, &size) &&
        (state.dwConnectedState & kInternetStateDisconnectedByUser)) {
        INTERNET_CONNECTED_INFO connected = {kInternetStateConnected, 0};
        WinInet().InternetSetOptionA(session, INTERNET_OPTION_CONNECTED_STATE, &connected,
                                     sizeof connected);
    }
    DWORD connections = 0;
    size = sizeof connections;
    // The null handle addresses the limit of the whole process, not of this session. A limit of 6
    // becomes 32, while 40 is left alone.
    if (WinInet().InternetQueryOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections,
                                       &size) &&
        connections < kMinConnectionsPerServer) {
        connections = kMinConnectionsPerServer;
        WinInet().InternetSetOptionA(nullptr, INTERNET_OPTION_MAX_CONNS_PER_SERVER, &connections,
                                     sizeof connections);
    }
    // Lets WinINet undo gzip and deflate encoding, so bodies are read already unpacked.
    BOOL decoding = TRUE;
    WinInet().InternetSetOptionA(session, INTERNET_OPTION_HTTP_DECODING, &decoding,
                                 sizeof decoding);
    m_session = session;
    m_sessionOpen = true;
    m_result = true;
    return 0;
}

// Also called directly by OnExit, where finding no open session is normal and changes nothing but
// m_result.
int CHttxTransport::OnCloseSession(WPARAM, LPARAM)
{
    CEventRiser riser(m_readyEvent);
    m_result = false;
    if (!m_sessionOpen)
        return 0;
    // Contexts are closed while the session handle is still valid; the session goes last.
    RemoveContexts(nullptr);
    WinInet().InternetSetStatusCallbackA(m_session, nullptr);
    WinInet().InternetCloseHandle(m_session);
    m_session = nullptr;
    m_sessionOpen = false;
    m_result = true;
    return 0;
}

int CHttxTransport::OnSetLogSettings(WPARAM, LPARAM lParam)
{
    TransportLogSettings* settings = reinterpret_cast<TransportLogSettings*>(lParam);
    // The session may have closed between the post and this moment, so the test made by the caller
    // is repeated here.
    if (!m_sessionOpen) {
        delete settings;
        return 0;
    }
    delete m_logSettings;
    m_logSettings = settings;
    return 0;
}

// The client receives ownership of the record through OnError. Without a client the error is
// dropped.
void CHttxTransport::ReportError(CNetClient* client, int kind, int error, int contextId,
                                 int requestId, uintptr_t requestUserData)
{
    if (!client)
        return;
    NetErrorRecord* record = new NetErrorRecord;
    record->kind = kind;
    record->error = error;
    record->contextId = contextId;
    record->requestId = requestId;
    record->requestUserData = requestUserData;
    client->OnError(record);
}

// An id is looked up within its client: two clients may each have a context 1 without clashing.
CContextHttx* CHttxTransport::FindContext(CNetClient* client, int id)
{
    for (CContextHttx* context : m_contexts)
        if (context->GetClient() == client && context->GetId() == id)
            return context;
    return nullptr;
}

int CHttxTransport::OnCreateContext(WPARAM wParam, LPARAM lParam)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    // Frees the context on every early return; ownership moves to m_contexts only through the
    // release below.
    std::unique_ptr<CContextHttx> context(reinterpret_cast<CContextHttx*>(lParam));
    if (!context)
        return 0;
    const int id = context->GetId();
    if (!m_sessionOpen) {
        ReportError(client, eNetError_SessionClosed, 0, id, kNoRequestId);
        return 0;
    }
    if (FindContext(client, id)) {
        ReportError(client, eNetError_ContextCreation, kErrorInternetHandleExists, id,
                    kNoRequestId);
        return 0;
    }
    const int error = context->Open(client, this);
    if (error != 0) {
        // A failed Open may have got part of the way, so Close runs before the context is freed.
        context->Close();
        ReportError(client, eNetError_ContextCreation, error, id, kNoRequestId);
        return 0;
    }
    m_contexts.push_back(context.release());
    if (client)
        client->OnContextCreated(id);
    return 0;
}

int CHttxTransport::OnModifyContext(WPARAM wParam, LPARAM lParam)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    // The carrier only brings new values for the context with the same client and id. It does not
    // join the list and is freed on return.
    std::unique_ptr<CContextHttx> carrier(reinterpret_cast<CContextHttx*>(lParam));
    if (!carrier)
        return 0;
    if (!m_sessionOpen) {
        ReportError(client, eNetError_SessionClosed, 0, carrier->GetId(), kNoRequestId);
        return 0;
    }
    CContextHttx* context = FindContext(client, carrier->GetId());
    if (!context) {
        ReportError(client, eNetError_ContextNotFound, 0, carrier->GetId(), kNoRequestId);
        return 0;
    }
    context->Modify(*carrier);
    if (client)
        client->OnContextModified(context->GetId());
    return 0;
}

int CHttxTransport::OnDestroyContext(WPARAM wParam, LPARAM lParam)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    const int id = static_cast<int>(lParam);
    if (!m_sessionOpen) {
        ReportError(client, eNetError_SessionClosed, 0, id, kNoRequestId);
        return 0;
    }
    CContextHttx* context = FindContext(client, id);
    if (!context) {
        ReportError(client, eNetError_ContextNotFound, 0, id, kNoRequestId);
        return 0;
    }
    // Taken out of the list before Close, so a lookup made during the closing cannot find a
    // context that is about to be deleted.
    m_contexts.remove(context);
    context->Close();
    delete context;
    if (client)
        client->OnContextDestroyed(id);
    return 0;
}

// A request that cannot reach a context is deleted here, after its ids and user data are copied
// into the error record. Otherwise ownership passes to the context, and the request must not be
// used after ExecuteRequest.
int CHttxTransport::OnSendRequest(WPARAM wParam, LPARAM lParam)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    CRequestHttx* request = reinterpret_cast<CRequestHttx*>(lParam);
    if (!request)
        return 0;
    if (!m_sessionOpen) {
        ReportError(client, eNetError_SessionClosed, 0, request->GetContextId(),
                    request->GetRequestId(), request->GetUserData());
        delete request;
        return 0;
    }
    CContextHttx* context = FindContext(client, request->GetContextId());
    if (!context) {
        ReportError(client, eNetError_ContextNotFound, 0, request->GetContextId(),
                    request->GetRequestId(), request->GetUserData());
        delete request;
        return 0;
    }
    context->ExecuteRequest(request);
    return 0;
}

int CHttxTransport::OnCancelRequest(WPARAM wParam, LPARAM lParam)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    std::unique_ptr<CancelRequestRecord> record(reinterpret_cast<CancelRequestRecord*>(lParam));
    if (!record)
        return 0;
    CContextHttx* context = FindContext(client, record->contextId);
    if (!context) {
        ReportError(client, eNetError_ContextNotFound, 0, record->contextId, record->requestId);
        return 0;
    }
    // Request id 0 cancels nothing, though an unknown context is still reported above.
    if (record->requestId != 0)
        context->CancelRequest(record->requestId);
    return 0;
}

int CHttxTransport::OnInternetStatus(WPARAM, LPARAM lParam)
{
    std::unique_ptr<InternetStatusRecord> record(reinterpret_cast<InternetStatusRecord*>(lParam));
    if (!record)
        return 0;
    // Matching by value instead of following a pointer means a late report for a destroyed context
    // finds no match and is simply freed. The break directly after the call keeps the loop from
    // going on with a list that the notification may have changed.
    for (CContextHttx* context : m_contexts) {
        if (context->ContextValue() == record->context) {
            context->OnRequestNotification(*record);
            break;
        }
    }
    return 0;
}

int CHttxTransport::OnDetachClient(WPARAM wParam, LPARAM)
{
    CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
    m_result = true;
    if (!client)
        return 0;
    // Declared before the removal so that it spans all of it: Detach must not return while
    // contexts still point to the client.
    CEventRiser riser(client->DetachEvent());
    RemoveContexts(client);
    return 0;
}

// Counterpart of the handlers for commands that will not run: it frees what they would have taken
// over and wakes callers that wait. A new command that carries an object or has a waiting caller
// needs a case here. Those in the default branch, such as DestroyContext with its plain id, own
// nothing.
void CHttxTransport::DropCommand(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case eNetMessage_OpenSession:
    case eNetMessage_CloseSession:
        // A synchronous caller waits for this event: it learns the command did not run.
        m_result = false;
        SetEvent(m_readyEvent);
        break;
    case eNetMessage_DetachClient: {
        m_result = false;
        CNetClient* client = reinterpret_cast<CNetClient*>(wParam);
        if (client && client->DetachEvent())
            SetEvent(client->DetachEvent());
        break;
    }
    case eNetMessage_SetLogSettings:
        delete reinterpret_cast<TransportLogSettings*>(lParam);
        break;
    case eNetMessage_CreateContext:
    case eNetMessage_ModifyContext:
        delete reinterpret_cast<CContextHttx*>(lParam);
        break;
    case eNetMessage_SendRequest:
        delete reinterpret_cast<CRequestHttx*>(lParam);
        break;
    case eNetMessage_CancelRequest:
        delete reinterpret_cast<CancelRequestRecord*>(lParam);
        break;
    case eNetMessage_InternetStatus:
        delete reinterpret_cast<InternetStatusRecord*>(lParam);
        break;
    default:
        break;
    }
}

// A null client matches every context. Each is erased before it is closed, and the iterator
// returned by erase carries the loop on.
void CHttxTransport::RemoveContexts(CNetClient* client)
{
    for (auto it = m_contexts.begin(); it != m_contexts.end();) {
        if (!client || (*it)->GetClient() == client) {
            CContextHttx* context = *it;
            it = m_contexts.erase(it);
            context->Close();
            delete context;
        } else {
            ++it;
        }
    }
}

// Runs on WinINet's threads, or inside a WinINet call made by this code, so it touches only the
// locked globals and hands the rest to the transport thread.
void CALLBACK CHttxTransport::StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                             LPVOID info, DWORD infoLength)
{
    if (status == INTERNET_STATUS_HANDLE_CLOSING) {
        bool dropIdle = false;
        {
            std::lock_guard<std::mutex> lock(g_closedLock);
            g_closed.erase(handle);
            auto closing = g_closing.find(handle);
            if (closing != g_closing.end()) {
                closing->second.handleClosed = true;
                g_handleClosed.notify_all();
            }
            dropIdle = g_dropIdleOnClose.erase(handle) != 0;
        }
        // Done after the lock is released: this calls back into WinINet, and a report arriving on
        // the same thread would otherwise block on g_closedLock.
        if (dropIdle)
            DropIdleConnections();
        ReleaseParked(handle);
        return;
    }
    // Noted here at once and also posted below, so WasConnectionClosed can answer before the
    // transport thread gets to the report.
    if (status == INTERNET_STATUS_CONNECTION_CLOSED && context != 0) {
        std::lock_guard<std::mutex> lock(g_closedLock);
        g_closed.insert(handle);
        auto closing = g_closing.find(handle);
        if (closing != g_closing.end())
            closing->second.connectionClosed = true;
    }
    if (status != INTERNET_STATUS_CONNECTION_CLOSED && status != INTERNET_STATUS_REQUEST_COMPLETE &&
        status != INTERNET_STATUS_REDIRECT)
        return;
    if (context == 0)
        return;
    // The non-throwing form keeps an allocation failure from raising an exception into WinINet;
    // the report is lost instead.
    InternetStatusRecord* record = new (std::nothrow) InternetStatusRecord;
    if (!record)
        return;
    record->handle = handle;
    record->context = context;
    record->status = static_cast<int>(status);
    record->postedAtUs = NetClockUs();
    // WinINet's info is valid only during this callback, so the record has to carry the bytes to
    // the other thread.
    if (info && infoLength)
        record->info.Append(info, infoLength);
    // Held across PostCommand, which takes the queue lock inside it. Code that needs both locks
    // must take them in this order.
    std::lock_guard<std::mutex> lock(g_transportLock);
    if (!g_transport ||
        !g_transport->PostCommand(eNetMessage_InternetStatus, 0, reinterpret_cast<LPARAM>(record)))
        delete record;
}

// ---- CNetTransport

CNetTransport::~CNetTransport()
{
    // A thread that a Stop gave up on may still be ending: its exit clean-up uses the contexts,
    // the command queue and the handlers that the destructors below take away, so it is waited
    // for first (the thread base's own wait comes only after them).
    Stop(INFINITE);
    std::lock_guard<std::mutex> lock(g_transportLock);
    if (g_transport == this)
        g_transport = nullptr;
}

// The window comes first because PostCommand refuses without one. The timer then makes OnTimer
// check the time limits about once a second.
bool CNetTransport::InitInstance()
{
    if (!CreateTransportWindow())
        return false;
    {
        std::lock_guard<std::mutex> lock(g_transportLock);
        g_transport = this;
    }
    SetAccepting(true);
    SetTimer(m_window, kTimeLimitTimer, kTimeLimitPeriodMs, nullptr);
    return CWindowThread::InitInstance();
}

// The order matters: status reports are cut off first, then new commands, then the session is
// closed, and only then is the queue emptied, so nothing can be added behind the clean-up. Callers
// still waiting are released by DropQueuedCommands with a false result.
void CNetTransport::OnExit(bool normalEnd)
{
    {
        std::lock_guard<std::mutex> lock(g_transportLock);
        if (g_transport == this)
            g_transport = nullptr;
    }
    SetAccepting(false);
    if (m_window)
        KillTimer(m_window, kTimeLimitTimer);
    OnCloseSession(0, 0);
    DropQueuedCommands();
    // Requests closed during a pending read are freed when WinINet lets go of them.
    const DWORD start = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 it
    // gives 512 ms. Requests still parked after 3 seconds stay in g_parked for a later closing
    // report.
    while (ParkedRequestCount() != 0 && GetTickCount() - start < kHandleClosingWaitMs)
        Sleep(10);
    CWindowThread::OnExit(normalEnd);
}

} // namespace NetEx
