#pragma once

#include <windows.h>

#include "ui/fonts/font_set_win.h"
#include "ui/images/texture_pieces_win.h"
#include "ui/skin/skin_control_win.h"
#include "ui/skin/skinable_win.h"

#include <map>
#include <string>

// What an item of the combo box shows: its item text is only a key (a language code).
struct ComboItem {
    std::wstring text; // display text
    int icon = -1; // icon piece, -1 none
    int fontSlot = 0; // font of the item; negative: the current language's
};
typedef std::map<std::wstring, ComboItem> ComboItemMap;

struct ISkinComboBox : ISkinable {};

// The skinned drop-down list (the language choice): the field is painted here, the drop list's
// items are owner-drawn with their icon and font, the open list gets a frame of the border
// colour. Texture pieces: 0-3 field normal, hover, pressed, disabled; 4 item, 5 highlighted item.
class CSkinComboBox : public CSkinBase<CSkinComboBox, ISkinComboBox>, public CSkinControlWindow {
public:
    CSkinComboBox();
    ~CSkinComboBox() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;

    void SetItem(const std::wstring& itemText, const ComboItem& item);
    void SetEnabled(bool enabled);
    bool IsEnabled() const { return m_enabled; }

    int FieldState() const { return m_fieldState; }
    const RECT& PaintRect() const { return m_paintRect; }

    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    bool LoadFonts(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile);
    void Invalidate();
    void OnPaint();
    void DrawItem(const DRAWITEMSTRUCT& draw);
    void Measure(MEASUREITEMSTRUCT& measure);
    void FrameDropList();
    void DrawImage(HDC dc, HBITMAP bitmap, const RECT& target);
    static LRESULT CALLBACK DropListProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

    ComboItemMap m_items;
    RECT m_paintRect = {0, 0, 0, 0};
    TexturePieces m_pieces;
    TexturePieces m_itemIcons;
    TexturePieces m_fieldIcons;
    COLORREF m_hoverColor = 0;
    COLORREF m_disabledColor = 0;
    COLORREF m_normalColor = 0;
    COLORREF m_pressedColor = 0;
    COLORREF m_borderColor = 0;
    CFontSet m_hoverFonts;
    CFontSet m_disabledFonts;
    CFontSet m_normalFonts;
    CFontSet m_pressedFonts;
    POINT m_textOffset = {5, 0};
    POINT m_itemIconOffset = {0, 0};
    POINT m_fieldIconOffset = {0, 0};
    HWND m_dropList = nullptr;
    int m_fieldState = 0;
    bool m_hover = false;
    bool m_pressed = false;
    bool m_enabled = true;
};
