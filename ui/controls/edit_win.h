#pragma once

#include "ui/fonts/font_set_win.h"
#include "ui/skin/skin_control_win.h"

struct ISkinEdit : ISkinable {};

// A standard single-line edit box (element `edit`) whose text and background colours come from
// the skin, and its font too when the element (or its profile) names one (the font attributes of
// `text`); without one it keeps the system's. The controller reads and sets its text through the
// window.
class CSkinEdit : public CSkinBase<CSkinEdit, ISkinEdit>, public CSkinControlWindow {
public:
    CSkinEdit();
    ~CSkinEdit() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    COLORREF TextColor() const { return m_textColor; }
    COLORREF BackgroundColor() const { return m_bgColor; }
    // The skin's font for the text, or null (the system's).
    HFONT Font() const { return m_fonts.Current(); }

private:
    HBITMAP m_texture = nullptr;
    COLORREF m_textColor = 0;
    COLORREF m_bgColor = 0xFFFFFF;
    CFontSet m_fonts;
};
