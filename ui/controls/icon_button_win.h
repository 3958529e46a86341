#pragma once

#include "ui/controls/button_common_win.h"

// A button with an icon piece and a text side by side (element `buttonicontext`).
class CSkinIconButtonText : public CSkinButtonTextCommon {
public:
    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    void DrawContent(int state, HDC dc, const RECT& rect) override;

private:
    int m_textAlign = 0;
    int m_iconAlign = 0;
    TexturePieces m_iconPieces;
    int m_iconBorder = 0;
};
