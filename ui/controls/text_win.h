#pragma once

#include "ui/fonts/font_set_win.h"
#include "ui/skin/skin_control_win.h"

#include <string>

struct ISkinText : ISkinable {};

// A static text painted by the control itself (element `text`): headlines, captions, the step
// counter, informational lines. The controller changes the text with WM_SETTEXT.
class CSkinText : public CSkinBase<CSkinText, ISkinText>, public CSkinControlWindow {
public:
    CSkinText();
    ~CSkinText() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    const std::wstring& Text() const { return m_text; }

private:
    void OnPaint();
    void OnSetText(const wchar_t* text);

    CFontSet m_fonts;
    COLORREF m_textColor = 0xFFFFFF;
    COLORREF m_bgColor = 0;
    std::wstring m_text;
    std::string m_align;
    bool m_transparentBg = false;
    int m_caseMode = 0;
    int m_borderLeft = 0;
    int m_borderRight = 0;
    std::string m_alignVertical;
    HBITMAP m_bgImage = nullptr;
    bool m_bgClip = false;
};
