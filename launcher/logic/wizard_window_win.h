#pragma once
// The controller's window: receives the messages of the workers, the downloader, the assistant
// and the game client (WM_USER+1300 to WM_USER+1800 and WM_COPYDATA) and the retry timers, and
// hands them to CLogic. It stands in for the skinned wizard window, whose pages are not part of
// this program yet; every page call of the controller goes through this one file.
#include <windows.h>

#include <string>

class CLogic;

// Class name of the window, for tools that look for a running launcher.
extern const wchar_t kWizardWindowClass[];

class CWizardWindow {
public:
    explicit CWizardWindow(CLogic& logic) : m_logic(logic) {}
    ~CWizardWindow();
    CWizardWindow(const CWizardWindow&) = delete;
    CWizardWindow& operator=(const CWizardWindow&) = delete;

    bool Create(const std::wstring& title);
    void Destroy();
    HWND Handle() const { return m_window; }
    void Show(bool show);
    bool IsShown() const;
    void SetTitle(const std::wstring& title);

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    CLogic& m_logic;
    HWND m_window = nullptr;
};
