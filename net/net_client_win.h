#pragma once
// The client side of the transport: creates requests, queues them, and hears back through its
// callbacks, which run on the transport thread.
#include <windows.h>

#include "net/net_records.h"

namespace NetEx {

class CNetTransport;
class CRequestHttx;
class IRequestHttx;

class CNetClient {
public:
    CNetClient();
    virtual ~CNetClient();
    CNetClient(const CNetClient&) = delete;
    CNetClient& operator=(const CNetClient&) = delete;

    virtual void OnStatistics(NetStatisticsRecord* record);
    virtual void OnContextCreated(int contextId);
    virtual void OnContextModified(int contextId);
    virtual void OnContextDestroyed(int contextId);
    virtual void OnRequestProgress(CRequestHttx* request);
    virtual void OnRequestCompleted(CRequestHttx* request);
    virtual void OnError(NetErrorRecord* record);
    virtual void OnNotify(void* record);

    bool Detach(DWORD milliseconds);
    bool NewRequest(CRequestHttx*& request, IRequestHttx* templateRequest);
    bool SendRequest(CRequestHttx* request);

    void SetTransport(CNetTransport* transport) { m_transport = transport; }
    CNetTransport* GetTransport() const { return m_transport; }
    HANDLE DetachEvent() const { return m_event; }

protected:
    CNetTransport* m_transport = nullptr;
    HANDLE m_event = nullptr;
};

} // namespace NetEx
