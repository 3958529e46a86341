/*
 * Runs the thread's message queue, either until WM_QUIT or just until it is empty. Both ways pass
 * each message to Handle, which asks the filters first, dispatches what none of them consumed and
 * then lets a stored exception out.
 */
#include "ui/window/message_loop_win.h"

#include "ui/window/pending_exception_win.h"

#include <algorithm>

void CMessageLoop::AddMessageFilter(CMessageFilter* filter)
{
    if (filter != nullptr)
        m_filters.push_back(filter);
}

void CMessageLoop::RemoveMessageFilter(CMessageFilter* filter)
{
    m_filters.erase(std::remove(m_filters.begin(), m_filters.end(), filter), m_filters.end());
}

void CMessageLoop::Handle(MSG& msg)
{
    bool consumed = false;
    // A filter may remove itself while it runs: iterate over a copy.
    std::vector<CMessageFilter*> filters(m_filters.rbegin(), m_filters.rend());
    for (CMessageFilter* filter : filters) {
        // An earlier filter may have removed this one, and its object may be gone, so it is looked
        // up again before the call.
        bool stillRegistered =
            std::find(m_filters.begin(), m_filters.end(), filter) != m_filters.end();
        if (stillRegistered && filter->PreTranslateMessage(&msg)) {
            consumed = true;
            break;
        }
    }
    if (!consumed) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
    RethrowPendingException();
}

int CMessageLoop::Run()
{
    MSG msg;
    for (;;) {
        BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0)
            return static_cast<int>(msg.wParam);
        // GetMessageW returns -1 on an error, when msg holds nothing to handle.
        if (got == -1)
            return -1;
        Handle(msg);
    }
}

bool CMessageLoop::PumpPending()
{
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        Handle(msg);
    }
    return true;
}
