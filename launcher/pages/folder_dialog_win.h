#pragma once

// The edit box added below the tree of the system's folder dialog: it shows the final install
// path (the selected folder plus the product's folder name) and lets the user change it.
#include <windows.h>

#include <string>

#include "ui/window/window_win.h"

class CEditInstaller : public CWindowImpl {
public:
    CEditInstaller(const std::wstring& initialFolder, const std::wstring& productFolder)
        : m_initialFolder(initialFolder), m_productFolder(productFolder)
    {
    }

    // Creates the box inside the dialog (once) and shows the initial folder.
    void Create(HWND browseDialog);
    void OnSelChanged(const std::wstring& path);
    // What the box showed when the dialog closed, the user's own typing included.
    const std::wstring& Text() const { return m_text; }

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    std::wstring m_initialFolder;
    std::wstring m_productFolder;
    std::wstring m_text;
};
