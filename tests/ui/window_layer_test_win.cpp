// The window layer: objects attached before WM_NCCREATE, the "handled" flag, reflection,
// message filters, and exceptions carried out of window procedures instead of ending the process.
#include "ui/dialog/dialog_resources.h"
#include "ui/window/custom_draw_win.h"
#include "ui/window/message_loop_win.h"
#include "ui/window/pending_exception_win.h"
#include "ui/window/window_win.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A superclassed BUTTON that records what it sees.
class CProbeButton : public CWindowImpl {
public:
    std::vector<UINT> seen;
    // The object's own handle as it stands when WM_NCCREATE arrives; it stays null if the object
    // is attached too late.
    HWND handleAtNcCreate = nullptr;
    bool createSeen = false;
    bool consumeSetText = false;
    // 0 means that nothing is thrown.
    int throwOn = 0; // message number whose handler throws
    std::vector<UINT> reflected;
    bool finalSeen = false;

    // Returning false hands the message on to the button's original procedure. Returning true ends
    // it here, with result as the answer.
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override
    {
        // Recorded before the possible throw, so the message that throws is in the list as well.
        seen.push_back(message);
        if (throwOn != 0 && message == static_cast<UINT>(throwOn))
            throw 7;
        switch (message) {
        case WM_NCCREATE:
            handleAtNcCreate = m_hWnd;
            // WM_NCCREATE and WM_CREATE have to go on to the original procedure, or the control
            // would not set itself up.
            return false;
        case WM_CREATE:
            createSeen = true;
            return false;
        case WM_SETTEXT:
            if (!consumeSetText)
                return false;
            result = TRUE;
            return true;
        default:
            // A reflected message is the original number plus kReflectedBase, so WM_COMMAND
            // arrives as 0x2111. The answer 0x55 is a marker by which the test recognises that the
            // child's result came back through the dialog.
            if (message >= kReflectedBase && message < kReflectedBase + 0x200) {
                reflected.push_back(message);
                result = 0x55;
                return true;
            }
            return false;
        }
    }
    void OnFinalMessage(HWND) override { finalSeen = true; }
};

// A dialog from template 102 that reflects child notifications and may throw in WM_INITDIALOG.
class CProbeDialog : public CDialogImpl {
public:
    // Negative means no exception; 0 is a real code and must be thrown.
    int throwCode = -1;
    bool initSeen = false;
    LPARAM initParam = 0;

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override
    {
        if (message == WM_INITDIALOG) {
            initSeen = true;
            initParam = lParam;
            if (throwCode >= 0)
                throw throwCode;
            result = TRUE;
            return true;
        }
        // Throws a string where the other handlers throw an int, so that carrying the exception is
        // tested for a class type too.
        if (message == WM_USER + 5)
            throw std::string("from a posted message");
        if (ReflectNotification(hWnd, message, wParam, lParam, result))
            return true;
        return false;
    }
};

BOOL CALLBACK CountWindow(HWND, LPARAM counter)
{
    ++*reinterpret_cast<int*>(counter);
    // TRUE keeps the enumeration going; FALSE would end it after the first window.
    return TRUE;
}

// Counts the thread's top-level windows, hidden ones included, so that a window left behind by a
// failed creation shows up as a higher number.
int CountThreadWindows()
{
    int count = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountWindow, reinterpret_cast<LPARAM>(&count));
    return count;
}

RECT Rect(int left, int top, int width, int height)
{
    // RECT holds edges, not sizes: left 10 and width 80 give right 90.
    return RECT{left, top, left + width, top + height};
}

} // namespace

TEST(WindowLayer, SuperclassAttachesBeforeNcCreateAndKeepsTheControl)
{
    CProbeButton button;
    // A popup needs no parent, and without WS_VISIBLE it stays hidden.
    HWND hWnd = button.Create(L"BUTTON", nullptr, Rect(0, 0, 80, 20), L"first", WS_POPUP, 0, 0);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(button.handleAtNcCreate, hWnd);
    EXPECT_TRUE(button.createSeen);
    EXPECT_EQ(CWindowImplRoot::FromHandle(hWnd), &button);

    // Let through: the button's own procedure stores the text.
    ::SetWindowTextW(hWnd, L"second");
    wchar_t text[32] = {};
    ::GetWindowTextW(hWnd, text, 32);
    EXPECT_EQ(std::wstring(text), L"second");
    // Consumed: the window keeps its text.
    button.consumeSetText = true;
    ::SetWindowTextW(hWnd, L"third");
    ::GetWindowTextW(hWnd, text, 32);
    EXPECT_EQ(std::wstring(text), L"second");
    // The standard button still answers its own messages.
    ::SendMessageW(hWnd, BM_SETSTATE, TRUE, 0);
    // The pushed state is kept by the system's button code, so the answer shows that unhandled
    // messages still reach it.
    EXPECT_TRUE(::SendMessageW(hWnd, BM_GETSTATE, 0, 0) & BST_PUSHED);

    button.DestroyWindow();
    EXPECT_TRUE(button.finalSeen);
    // Destroying the window clears the handle, while the object lives on and can still be asked.
    EXPECT_EQ(button.m_hWnd, nullptr);
    EXPECT_FALSE(::IsWindow(hWnd));
}

TEST(WindowLayer, ExceptionInCreateFailsTheCreationAndIsRethrown)
{
    // Counted first, because the thread may already own windows that have nothing to do with this
    // test.
    int before = CountThreadWindows();
    CProbeButton button;
    button.throwOn = WM_CREATE;
    bool caught = false;
    try {
        button.Create(L"BUTTON", nullptr, Rect(0, 0, 80, 20), L"", WS_POPUP, 0, 0);
    } catch (int code) {
        // The value has to survive the way through the system's creation call, not merely the fact
        // that something was thrown.
        caught = code == 7;
    }
    EXPECT_TRUE(caught);
    // Nothing may stay stored after the rethrow, or the next loop or creation would throw it
    // again.
    EXPECT_FALSE(HasPendingException());
    EXPECT_EQ(CountThreadWindows(), before);
}

TEST(WindowLayer, ExceptionInInitDialogIsRethrownAfterCreation)
{
    // Includes 0, so that a zero code is not mistaken for "nothing was thrown"; caught starts at
    // -1 for the same reason.
    for (int code : {0, 1, 3, 4}) {
        int before = CountThreadWindows();
        CProbeDialog dialog;
        dialog.throwCode = code;
        int caught = -1;
        try {
            dialog.Create(::GetModuleHandleW(nullptr), IDD_WIZARD, nullptr, 1234);
        } catch (int thrown) {
            caught = thrown;
        }
        EXPECT_TRUE(dialog.initSeen);
        EXPECT_EQ(dialog.initParam, 1234);
        EXPECT_EQ(caught, code);
        EXPECT_EQ(CountThreadWindows(), before) << "code " << code;
    }
}

TEST(WindowLayer, DialogReflectsChildNotifications)
{
    CProbeDialog dialog;
    HWND hDialog = dialog.Create(::GetModuleHandleW(nullptr), IDD_WIZARD, nullptr, 0);
    ASSERT_NE(hDialog, nullptr);
    CProbeButton button;
    // The child carries the id 12345, which the command and draw messages below repeat.
    HWND hButton = button.Create(L"BUTTON", hDialog, Rect(0, 0, 80, 20), L"b",
                                 WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 0, 12345);
    ASSERT_NE(hButton, nullptr);

    // WM_COMMAND from the child comes back to it as 0x2111; the dialog returns its result.
    LRESULT result = ::SendMessageW(hDialog, WM_COMMAND, MAKEWPARAM(12345, BN_CLICKED),
                                    reinterpret_cast<LPARAM>(hButton));
    EXPECT_EQ(result, 0x55);
    // Colour messages return the child's value directly (no DWLP_MSGRESULT).
    result = ::SendMessageW(hDialog, WM_CTLCOLORBTN, 0, reinterpret_cast<LPARAM>(hButton));
    EXPECT_EQ(result, 0x55);
    // For an owner-draw message the child is named inside the structure, in hwndItem; the wParam
    // holds just the control id.
    DRAWITEMSTRUCT draw = {};
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = 12345;
    draw.hwndItem = hButton;
    ::SendMessageW(hDialog, WM_DRAWITEM, 12345, reinterpret_cast<LPARAM>(&draw));
    // Exactly three: nothing that the dialog received while the child was being created was
    // reflected.
    ASSERT_EQ(button.reflected.size(), 3u);
    EXPECT_EQ(button.reflected[0], kReflectedBase + WM_COMMAND);
    EXPECT_EQ(button.reflected[1], kReflectedBase + WM_CTLCOLORBTN);
    // kReflectedBase plus WM_DRAWITEM, 0x2000 + 0x2B.
    EXPECT_EQ(button.reflected[2], 0x202Bu);
    // The system destroys children with their parent, and the child's object must notice and let
    // go of its handle.
    dialog.DestroyWindow();
    EXPECT_FALSE(::IsWindow(hButton));
    EXPECT_EQ(button.m_hWnd, nullptr);
}

TEST(WindowLayer, MessageLoopRethrowsWhatAProcedureStored)
{
    CProbeDialog dialog;
    HWND hDialog = dialog.Create(::GetModuleHandleW(nullptr), IDD_WIZARD, nullptr, 0);
    ASSERT_NE(hDialog, nullptr);
    CMessageLoop loop;
    ::PostMessageW(hDialog, WM_USER + 5, 0, 0);
    bool caught = false;
    try {
        // The procedure runs inside a system call, so its exception is stored there and comes out
        // of the pump, where the caller can catch it.
        loop.PumpPending();
    } catch (const std::string& text) {
        caught = text == "from a posted message";
    }
    EXPECT_TRUE(caught);
    // An exception from a posted message ends the pumping but leaves the window alive, so it still
    // has to be destroyed here.
    EXPECT_TRUE(::IsWindow(hDialog));
    dialog.DestroyWindow();
}

TEST(WindowLayer, MessageFilterSeesMessagesFirst)
{
    // TRUE tells the loop that the message is used up and must not be dispatched. The filter is
    // declared before the loop and thus outlives it, as the loop works with its address.
    struct Filter : CMessageFilter {
        UINT consume = 0;
        int count = 0;
        BOOL PreTranslateMessage(MSG* msg) override
        {
            if (msg->message != consume)
                return FALSE;
            ++count;
            return TRUE;
        }
    } filter;
    filter.consume = WM_USER + 9;
    CProbeButton button;
    HWND hWnd = button.Create(L"BUTTON", nullptr, Rect(0, 0, 10, 10), L"", WS_POPUP, 0, 0);
    CMessageLoop loop;
    loop.AddMessageFilter(&filter);
    ::PostMessageW(hWnd, WM_USER + 9, 0, 0);
    ::PostMessageW(hWnd, WM_USER + 10, 0, 0);
    loop.PumpPending();
    EXPECT_EQ(filter.count, 1);
    int userSeen = 0;
    // The weights keep the two messages apart in one sum: the filtered one would add 100, the
    // other adds 1. A total of 1 means that the first never arrived and the second arrived once.
    for (UINT message : button.seen)
        userSeen += message == WM_USER + 9 ? 100 : (message == WM_USER + 10 ? 1 : 0);
    EXPECT_EQ(userSeen, 1);
    button.DestroyWindow();
}

TEST(WindowLayer, ObjectDestroyedBeforeItsWindowDetaches)
{
    // Kept outside the block, so that the handle can still be checked once the object is gone.
    HWND hWnd = nullptr;
    {
        CProbeButton button;
        hWnd = button.Create(L"BUTTON", nullptr, Rect(0, 0, 10, 10), L"", WS_POPUP, 0, 0);
        ASSERT_NE(hWnd, nullptr);
    }
    EXPECT_FALSE(::IsWindow(hWnd));
}

TEST(WindowLayer, CustomDrawStagesReachTheirSteps)
{
    struct Draw : CCustomDraw {
        std::vector<int> stages;
        DWORD OnPrePaint(NMCUSTOMDRAW*) override
        {
            stages.push_back(1);
            // Asks the control to send the item stages too; without this answer a real control
            // would stop after the first stage.
            return CDRF_NOTIFYITEMDRAW;
        }
        DWORD OnItemPrePaint(NMCUSTOMDRAW*) override
        {
            stages.push_back(2);
            return CDRF_SKIPDEFAULT;
        }
    } draw;
    NMCUSTOMDRAW notify = {};
    notify.hdr.code = NM_CUSTOMDRAW;
    LRESULT result = 0;
    notify.dwDrawStage = CDDS_PREPAINT;
    ASSERT_TRUE(draw.HandleCustomDraw(&notify.hdr, result));
    EXPECT_EQ(result, CDRF_NOTIFYITEMDRAW);
    notify.dwDrawStage = CDDS_ITEMPREPAINT;
    ASSERT_TRUE(draw.HandleCustomDraw(&notify.hdr, result));
    EXPECT_EQ(result, CDRF_SKIPDEFAULT);
    // No step is overridden for this stage, yet it counts as handled and gets the default answer.
    notify.dwDrawStage = CDDS_POSTPAINT;
    ASSERT_TRUE(draw.HandleCustomDraw(&notify.hdr, result));
    EXPECT_EQ(result, CDRF_DODEFAULT);
    notify.hdr.code = NM_CLICK;
    EXPECT_FALSE(draw.HandleCustomDraw(&notify.hdr, result));
    // Neither the default stage nor the foreign notification reached the two overridden steps
    // again.
    EXPECT_EQ(draw.stages, (std::vector<int>{1, 2}));
}
