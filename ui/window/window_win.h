#pragma once

#include <windows.h>

// The window layer every window of the wizard stands on.
//
// A window object derives from one of the implementations below and overrides
// ProcessWindowMessage, its message map: a switch over the messages it wants, each handler being
// told "handled" (preset to true) and clearing it to let the message go on to the default
// processing of the window (the superclassed control's own procedure, DefWindowProc, or the
// dialog manager). The object is attached to its window before the first message arrives, so
// handlers see WM_NCCREATE and WM_CREATE. Exceptions never leave a window procedure: they are
// stored (pending_exception_win.h) and the creating call or the message loop rethrows them.

// Child notifications sent back to the child as message + kReflectedBase (WM_DRAWITEM arrives
// at the owner-drawn control as 0x202B).
const UINT kReflectedBase = 0x2000;

class CMessageMap {
public:
    virtual ~CMessageMap() = default;
    // True when the message was handled; result is then the procedure's result.
    virtual bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                      LRESULT& result) = 0;
};

class CWindowImplRoot : public CMessageMap {
public:
    HWND m_hWnd = nullptr;

    CWindowImplRoot() = default;
    CWindowImplRoot(const CWindowImplRoot&) = delete;
    CWindowImplRoot& operator=(const CWindowImplRoot&) = delete;
    ~CWindowImplRoot() override;

    // Called after the window's last message (WM_NCDESTROY); the handle is already detached.
    virtual void OnFinalMessage(HWND hWnd) {}

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override
    {
        return false;
    }

    // The object attached to a window of this layer; null for any other window.
    static CWindowImplRoot* FromHandle(HWND hWnd);

    // Used by the window procedures of this layer only.
    void Attach(HWND hWnd);
    void Detach();

protected:
    // Runs the message map. An exception is stored for the creating call or the message loop to
    // rethrow, and the message then counts as handled with failureResult.
    bool ProcessCatching(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                         LRESULT failureResult, LRESULT& result);
    // The tail of WM_NCDESTROY: detaches the window and calls OnFinalMessage.
    void FinishDestroyed(HWND hWnd);

    // The object whose window is being created on this thread; taken by the first message.
    static void SetCreating(CWindowImplRoot* object);
    static CWindowImplRoot* TakeCreating();
};

// A window of a class registered by this layer: either a plain class of its own or a superclass
// of a system control ("BUTTON", "STATIC", ...), which keeps the control's behaviour and routes
// every message through the object first.
class CWindowImpl : public CWindowImplRoot {
public:
    // Creates the window. baseClass null: a plain window of the layer's own class. Returns the
    // handle or null; an exception thrown by a handler during creation is rethrown here.
    HWND Create(const wchar_t* baseClass, HWND parent, const RECT& rect, const wchar_t* text,
                DWORD style, DWORD exStyle, UINT_PTR id);
    BOOL DestroyWindow();

    // The default processing of the current message (what an unhandled message gets).
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

    // A reflected child notification the control does not handle: the default processing of the
    // original message.
    LRESULT DefaultReflectionHandler(UINT message, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    WNDPROC m_superWindowProc = ::DefWindowProcW;
};

// A modeless dialog made from a dialog template.
class CDialogImpl : public CWindowImplRoot {
public:
    // CreateDialogParamW with the template; param reaches WM_INITDIALOG as lParam. When a handler
    // threw during creation, the window is destroyed and the exception rethrown here.
    HWND Create(HINSTANCE instance, UINT templateId, HWND parent, LPARAM param);
    BOOL DestroyWindow();

private:
    static INT_PTR CALLBACK DialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    INT_PTR Dispatch(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// Sends a child notification that arrived at a parent back to the child that caused it, as
// message + kReflectedBase. False when the message is no child notification or the child is
// unknown (result untouched).
bool ReflectNotification(HWND parent, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
// The child window a notification comes from, or null.
HWND NotificationSource(HWND parent, UINT message, WPARAM wParam, LPARAM lParam);
bool IsReflectableNotification(UINT message);
