#pragma once

#include <windows.h>

#include <vector>

// A window that wants to see messages before they are dispatched (dialog keys: Tab, Enter, Esc).
class CMessageFilter {
public:
    virtual ~CMessageFilter() = default;
    // True when the message was consumed and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg) = 0;
};

// The UI thread's message loop. Filters are asked in reverse order of registration. An exception
// that a window procedure stored while a message was dispatched is rethrown from Run or
// PumpPending after that message.
class CMessageLoop {
public:
    void AddMessageFilter(CMessageFilter* filter);
    void RemoveMessageFilter(CMessageFilter* filter);

    // Until WM_QUIT; returns its exit code.
    int Run();
    // Handles the messages already queued, without waiting. False when WM_QUIT was seen (it is
    // posted again so an outer loop sees it too).
    bool PumpPending();

private:
    void Handle(MSG& msg);

    std::vector<CMessageFilter*> m_filters;
};
