#pragma once

#include "ui/fonts/font_set_win.h"
#include "ui/images/texture_pieces_win.h"
#include "ui/skin/skin_control_win.h"

#include <string>

struct ISkinButton : ISkinable {};

// The base of the skinned buttons: owner-drawn Windows buttons whose look comes from a texture
// (4 pieces, or nine per state for a stretchable 3 x 3 grid) or from one image per state, with
// a text label drawn in per-state fonts and colours. Visual states: 0 normal, 1 hover,
// 2 pressed, 3 disabled. Clicks reach the dialog as BN_CLICKED from the standard button.
class CSkinButtonTextCommon : public CSkinBase<CSkinButtonTextCommon, ISkinButton>,
                              public CSkinControlWindow {
public:
    CSkinButtonTextCommon();
    ~CSkinButtonTextCommon() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    virtual bool LoadFonts(const tinyxml2::XMLElement* element,
                           const tinyxml2::XMLElement* profile);
    virtual bool LoadTextures(const tinyxml2::XMLElement* element,
                              const tinyxml2::XMLElement* profile);

    // Draws the texture pieces of a state index (0/1/2/3, or 0/9/18/27 with 36 pieces) and,
    // unless noContent, the content of that state.
    virtual void DrawState(int index, HDC dc, const RECT& rect, bool noContent);
    virtual void DrawContent(int state, HDC dc, const RECT& rect) {}
    // Sets the state's text colour and selects its font; returns the previously selected font.
    virtual HGDIOBJ SelectStateFont(HDC dc, int state);

    // Enables or disables the control (disabled draws state 3 and swallows clicks; the window
    // itself stays enabled).
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }
    bool IsHover() const { return m_hover; }
    bool IsPressed() const { return m_pressed; }
    bool IsTextOnly() const { return m_textOnly; }
    const std::wstring& Text() const { return m_text; }
    size_t PieceCount() const { return m_pieces.Count(); }

    // Sizes the control to its text in the widest state font; the hit region becomes the
    // rectangle.
    bool FitToText();
    // Blends bitmap stretched into rect with the control's constant alpha (nothing when the
    // control is text-only).
    void DrawImage(HDC dc, HBITMAP bitmap, const RECT& rect);
    void SizeToBitmap(HBITMAP bitmap);

protected:
    // The message map; the plain image button leaves WM_SETFOCUS and WM_SETTEXT out.
    bool m_handlesFocusAndText = true;

    virtual LRESULT OnDrawItem(const DRAWITEMSTRUCT* draw);
    virtual void OnLButtonDown(bool& handled);
    virtual void OnLButtonUp(bool& handled);
    virtual void OnMouseMove(LPARAM lParam);
    virtual void OnMouseLeave();
    virtual void OnKillFocus();
    virtual void OnSetFocus();
    virtual LRESULT OnNcHitTest(LPARAM lParam);
    virtual void OnSetText(const wchar_t* text);

    void Invalidate() { InvalidateInParent(m_rect); }
    // Reads a state font element of the element, else of the profile, into fonts and colour.
    bool LoadStateFont(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                       const char* name, CFontSet& fonts, COLORREF& color, int* caseMode);
    void ReadText(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                  bool changeCase);

    bool m_pressed = false;
    bool m_hover = false;
    bool m_enabled = true;
    int m_textOffsetX = 0;
    int m_textOffsetY = -1;
    HBITMAP m_imgN = nullptr;
    HBITMAP m_imgH = nullptr;
    HBITMAP m_imgP = nullptr;
    HBITMAP m_imgD = nullptr;
    TexturePieces m_pieces;
    bool m_ignoreText = false;
    std::wstring m_text;
    COLORREF m_colorH = 0;
    COLORREF m_colorD = 0;
    COLORREF m_colorN = 0;
    COLORREF m_colorP = 0;
    CFontSet m_fontsH;
    CFontSet m_fontsD;
    CFontSet m_fontsN;
    CFontSet m_fontsP;
    int m_caseMode = 0;
    int m_buttonWidth = 0;
    int m_buttonHeight = 0;
    int m_textureWidth = 0;
    int m_textureHeight = 0;
    bool m_textOnly = false;
};

// A button whose label is itself an image, one piece per state (element `button`).
class CSkinButton : public CSkinButtonTextCommon {
public:
    CSkinButton();
    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    void DrawContent(int state, HDC dc, const RECT& rect) override;

private:
    TexturePieces m_textPieces;
};

// A button with a drawn text label (element `buttontext`).
class CSkinButtonText : public CSkinButtonTextCommon {
public:
    void DrawContent(int state, HDC dc, const RECT& rect) override;
};
