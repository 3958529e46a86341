#pragma once

// The edit box added below the tree of the system's folder dialog: it shows the final install
// path (the selected folder plus the product's folder name) and lets the user change it.
#include <windows.h>

#include <string>

#include "ui/window/window_win.h"

class CEditInstaller : public CWindowImpl {
public:
    // startText: what the box shows when the dialog opens (the install folder); keptFolder: the
    // folder whose selection leaves the box showing itself, without the product's folder name
    // (the install folder when it exists; empty when the dialog opens at a parent of it).
    CEditInstaller(const std::wstring& startText, const std::wstring& keptFolder,
                   const std::wstring& productFolder)
        : m_startText(startText), m_keptFolder(keptFolder), m_productFolder(productFolder)
    {
    }

    // Creates the box inside the dialog (once) and shows the start text.
    void Create(HWND browseDialog);
    // Shows the start text again: the selection the dialog opens with is no choice of the
    // player's.
    void ShowStartText();
    void OnSelChanged(const std::wstring& path);
    // What the box showed when the dialog closed, the user's own typing included.
    const std::wstring& Text() const { return m_text; }

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    std::wstring m_startText;
    std::wstring m_keptFolder;
    std::wstring m_productFolder;
    std::wstring m_text;
};
