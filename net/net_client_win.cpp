/*
 * Turns a client's calls into commands for the transport thread and gives every callback a
 * default. The defaults delete the record or request they receive, so an override takes over that
 * ownership. Sending returns once the command is queued, while Detach blocks on the client's own
 * event until the transport answers or the time runs out.
 */
#include "net/net_client_win.h"

#include "net/net_transport_win.h"
#include "net/request_httx.h"

namespace NetEx {

CNetClient::CNetClient()
{
    m_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CNetClient::~CNetClient()
{
    // The queued command carries this pointer, so the wait has no limit.
    Detach(INFINITE);
    if (m_event)
        CloseHandle(m_event);
}

void CNetClient::OnStatistics(NetStatisticsRecord* record)
{
    delete record;
}

void CNetClient::OnContextCreated(int)
{
}

void CNetClient::OnContextModified(int)
{
}

void CNetClient::OnContextDestroyed(int)
{
}

void CNetClient::OnRequestProgress(CRequestHttx*)
{
}

void CNetClient::OnRequestCompleted(CRequestHttx* request)
{
    delete request;
}

void CNetClient::OnError(NetErrorRecord* record)
{
    delete record;
}

void CNetClient::OnNotify(void*)
{
}

bool CNetClient::Detach(DWORD milliseconds)
{
    if (!m_transport || !m_transport->IsRunning() || !m_event)
        return false;
    ResetEvent(m_event);
    if (!m_transport->PostCommand(eNetMessage_DetachClient, reinterpret_cast<WPARAM>(this), 0))
        return false;
    if (WaitForSingleObject(m_event, milliseconds) != WAIT_OBJECT_0)
        return false;
    ResetEvent(m_event);
    return m_transport->GetResult();
}

bool CNetClient::NewRequest(CRequestHttx*& request, IRequestHttx* templateRequest)
{
    if (!m_transport || !m_transport->IsSessionOpen())
        return false;
    CRequestHttx* made = nullptr;
    if (templateRequest) {
        CRequestHttx* source = dynamic_cast<CRequestHttx*>(templateRequest);
        if (!source)
            return false;
        made = new CRequestHttx(*source);
    } else {
        made = new CRequestHttx;
    }
    // Deleted only after the copy is made: request and templateRequest may be the same object, and
    // a failed call leaves the caller's pointer as it was.
    delete request;
    request = made;
    return true;
}

bool CNetClient::SendRequest(CRequestHttx* request)
{
    if (!request)
        return false;
    if (!m_transport || !m_transport->IsSessionOpen() ||
        !m_transport->PostCommand(eNetMessage_SendRequest, reinterpret_cast<WPARAM>(this),
                                  reinterpret_cast<LPARAM>(request))) {
        // The request is given up even on failure, so callers must not touch it after this call.
        delete request;
        return false;
    }
    return true;
}

} // namespace NetEx
