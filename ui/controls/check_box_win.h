#pragma once

#include "ui/controls/button_common_win.h"

// A check box (element `checkbox`): a box from an eight-piece texture (normal, pressed, hover,
// disabled; each unchecked then checked) with its text to the right. The controller toggles and
// reads the checked flag.
class CSkinCheckBox : public CSkinButtonTextCommon {
public:
    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    void DrawState(int index, HDC dc, const RECT& rect, bool noContent) override;
    void DrawContent(int state, HDC dc, const RECT& rect) override;

    // Inverts the checked flag and returns the new value.
    bool Toggle();
    void SetChecked(bool checked);
    bool IsChecked() const { return m_checked; }

protected:
    void OnSetText(const wchar_t* text) override;

private:
    bool m_checked = false;
};
