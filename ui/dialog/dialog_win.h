#pragma once

#include <windows.h>

#include "ui/dialog/dialog_resources.h"
#include "ui/dialog/skin_form_notify.h"
#include "ui/window/message_loop_win.h"
#include "ui/window/window_win.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

struct ISkinable;
class CSkinForm;
class CSkinText;
class CSkinSprite;

// The launcher's only window: a borderless, topmost, shaped dialog whose pages and controls are
// all built from the skin description when it is created. It shows one page at a time; control
// events go to ISkinFormNotify, timers and the launcher's private messages to two callbacks the
// controller installs. UI thread only.
class CDialog : public CDialogImpl, public CMessageFilter {
public:
    // Receives WM_COPYDATA and every message from WM_USER+1300 to WM_USER+1800.
    struct MessageCallbackSlot {
        void* context = nullptr;
        void (*function)(void* context, UINT message, WPARAM wParam, LPARAM lParam) = nullptr;
    };
    // Sees every WM_TIMER first; true consumes it.
    struct TimerCallbackSlot {
        void* context = nullptr;
        bool (*function)(void* context, UINT_PTR timerId) = nullptr;
    };

    static const UINT kFirstPrivateMessage = WM_USER + 1300;
    static const UINT kLastPrivateMessage = WM_USER + 1800;
    static const UINT_PTR kAnimationTimer = 1;

    CDialog();
    ~CDialog() override;

    // Creates the window from dialog template 102 with the skin's root element; WM_INITDIALOG
    // builds everything (LoadSkin). Null when the window cannot be created; a skin that cannot
    // be built throws its SkinLoadError (int) from here.
    HWND Create(HWND parent, const tinyxml2::XMLElement* skinRoot,
                HINSTANCE instance = ::GetModuleHandleW(nullptr));

    // IsDialogMessageW on the window: Tab, Enter and Esc on the skinned controls.
    BOOL PreTranslateMessage(MSG* msg) override;

    // Shows the page whose num equals step, in the given size variant (ignored when the page
    // has no such variant). False when no page has that number.
    bool ShowStep(int step, int sizeVariant);
    // The number text_step shows for the page with that step number (ignored when the step
    // exceeds the number of pages; steps start at 1).
    void SetStepNumber(int step, int number);
    // The page control whose window is dialog item id (the first in page order when several
    // have that id), or null; the shared controls are never found.
    ISkinable* FindControl(int id);
    // The window of dialog item id (any child of that id), or null.
    HWND DialogItem(int id) const;
    // SetWindowTextW on dialog item id, when it exists.
    void SetItemText(int id, const std::wstring& text);
    // Refreshes text_step and sprite_stepbg for the current page.
    void UpdateStepText();
    // Draws the page background inside paint (null: everything).
    void PaintPage(CSkinForm* page, HDC dc, const RECT* paint);
    // ISkinable::Close on every page and shared control (the controller calls it just before it
    // destroys the window).
    void CloseSkin();

    // The WM_INITDIALOG handler; throws SkinLoadError.
    BOOL LoadSkin(const tinyxml2::XMLElement* root);
    CSkinText* CreateSharedText(const tinyxml2::XMLElement* forms,
                                const tinyxml2::XMLElement* profiles, const char* name);

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // The page whose num equals step (the last one when several have it), or null.
    CSkinForm* FindPage(int step);
    const std::vector<CSkinForm*>& Pages() const { return m_pages; }
    // The animation tick that sprite ranges last received.
    static uint32_t AnimationTick();

    // Set by the controller before creation.
    std::wstring m_title;
    std::wstring m_versionText;
    std::string m_nameText; // UTF-8: the product's full name, first part of the caption line

    bool m_keepSize = false;
    bool m_inMoveLoop = false;
    int32_t m_keptWidth = 0;
    int32_t m_keptHeight = 0;
    uint32_t m_animationTimer = 0;
    int32_t m_currentStep = -1;
    bool m_pageShown = false;
    ISkinFormNotify* m_notify = nullptr;
    std::vector<CSkinForm*> m_pages;
    std::vector<int32_t> m_stepNumbers;
    CSkinText* m_textCaption = nullptr;
    CSkinText* m_textVersion = nullptr;
    CSkinText* m_textStep = nullptr;
    CSkinSprite* m_spriteStepBg = nullptr;
    int32_t m_totalSteps = 0;
    int32_t m_shownNumber = 0;
    bool m_numberingOff = false;
    MessageCallbackSlot m_messageCallback;
    TimerCallbackSlot m_timerCallback;

private:
    void OnPaint();
    void OnEraseBackground(HDC dc);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam, bool& handled);
    void OnTimer(UINT_PTR timerId);
    void AnimationTickStep();
    void ShowSharedControls();
    void CentreOnParent();
    void DeleteSkin();
    void SetIcons();

    HINSTANCE m_instance = nullptr;
    HICON m_bigIcon = nullptr;
    HICON m_smallIcon = nullptr;
};
