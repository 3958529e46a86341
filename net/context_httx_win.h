/*
 * Splits a server connection into two interfaces and the two classes behind them: one class keeps
 * identity, base address, connection handle, log and byte counts, the other adds the settings and
 * the list of running requests. A context is built empty; Setup fills in its settings, Open then
 * takes the client and the transport, and requests are executed, continued and cancelled through
 * it until Close. Neither class holds a lock, so a context handed to another thread must no longer
 * be used by the one that set it up.
 */
#pragma once
// A connection context: one server connection of one client, the requests running on it and its
// request log. Lives on the transport thread.
#include <windows.h>
#include <wininet.h>

#include <list>
#include <memory>
#include <string>

#include "foundation/connection_log.h"
#include "net/net_records.h"
#include "net/url_components.h"

namespace NetEx {

class CNetClient;
class CHttxTransport;
class CRequestHttx;

// Inherited virtually by both IContextHttx and CContextBase, so a CContextHttx contains it once
// and the getters written in CContextBase also answer calls made through IContextHttx.
class IContextBase {
public:
    virtual ~IContextBase() = default;
    virtual int GetId() const = 0;
    virtual const std::string& GetName() const = 0;
    virtual CUrlComponents& GetUrl() = 0;
};

using ByteCounter = void (*)(void* user, uint64_t bytes);

class CContextBase : public virtual IContextBase {
public:
    ~CContextBase() override;
    virtual void Close();

    int GetId() const override { return m_id; }
    const std::string& GetName() const override { return m_name; }
    CUrlComponents& GetUrl() override { return m_baseUrl; }
    CNetClient* GetClient() const { return m_client; }
    HINTERNET Connection() const { return m_connection; }
    // The cast fixes which address is handed out: in an object with several bases the CContextBase
    // part may start elsewhere than the whole, so the number must be turned back into a
    // CContextBase pointer first.
    uintptr_t ContextValue() const
    {
        return reinterpret_cast<uintptr_t>(static_cast<const CContextBase*>(this));
    }
    // Borrowed pointer, null while no log is held; the context owns the log.
    CCypherLog* Log() const { return m_log.get(); }
    uint64_t BytesSent() const { return m_bytesSent; }
    uint64_t BytesReceived() const { return m_bytesReceived; }

protected:
    void CountSent(uint64_t bytes);
    void CountReceived(uint64_t bytes);

    CNetClient* m_client = nullptr;
    CHttxTransport* m_transport = nullptr;
    std::unique_ptr<CCypherLog> m_log;
    int m_id = 0;
    std::string m_name;
    CUrlComponents m_baseUrl;
    uint64_t m_bytesSent = 0;
    uint64_t m_bytesReceived = 0;
    ByteCounter m_onSent = nullptr;
    void* m_onSentUser = nullptr;
    ByteCounter m_onReceived = nullptr;
    void* m_onReceivedUser = nullptr;
    HINTERNET m_connection = nullptr;
};

class IContextHttx : public virtual IContextBase {
public:
    virtual int GetTimeout() const = 0;
    virtual uint32_t GetBlockSize() const = 0;
    virtual int GetCounter() const = 0;
    virtual void Setup(int id, const char* name, const char* url, int timeout,
                       uint32_t blockBound) = 0;
    virtual void SetUrl(const char* url) = 0;
    virtual void SetArgs(const char* args) = 0;
    virtual int IncrementCounter() = 0;
    virtual int DecrementCounter() = 0;
};

class CContextHttx : public IContextHttx, public CContextBase {
public:
    CContextHttx() = default;
    ~CContextHttx() override;
    CContextHttx(const CContextHttx&) = delete;
    CContextHttx& operator=(const CContextHttx&) = delete;

    int GetTimeout() const override { return m_timeout; }
    uint32_t GetBlockSize() const override { return m_blockBound; }
    int GetCounter() const override { return m_counter; }
    void Setup(int id, const char* name, const char* url, int timeout,
               uint32_t blockBound) override;
    void SetUrl(const char* url) override;
    void SetArgs(const char* args) override;
    int IncrementCounter() override;
    int DecrementCounter() override;
    // A call made from ~CContextBase would reach only the base version, because the derived part
    // is gone by then.
    void Close() override;

    // Transport thread. Open returns 0 or the error that fails the creation.
    int Open(CNetClient* client, CHttxTransport* transport);
    void Modify(CContextHttx& carrier);
    void ExecuteRequest(CRequestHttx* request);
    void OnRequestNotification(const InternetStatusRecord& record);
    void ContinueRequest(CRequestHttx* request);
    void CancelRequest(int requestId);
    // Ends every running request whose deadline passed or whose answer is too slow.
    void CheckTimeLimits(int64_t nowMs);
    void SetLogTimeZone(int64_t offset, int32_t bias);
    int OpenContextLog(const TransportLogSettings* settings);
    void LogNetError(int error);
    size_t RunningRequestCount() const { return m_requests.size(); }

private:
    void Finish(CRequestHttx* request);
    void Discard(CRequestHttx* request);
    std::string PathOf(CRequestHttx* request);

    // Plain pointers: removing an entry or destroying the list frees no request.
    std::list<CRequestHttx*> m_requests;
    int m_timeout = 0;
    uint32_t m_blockBound = 0;
    int m_counter = 0;
};

} // namespace NetEx
