#pragma once

#include "ui/skin/skin_control_win.h"

struct ISkinSprite : ISkinable {};

// One picture (element `sprite`), reloaded after a language change so a localized picture can
// replace it. The dialog's shared step background is a sprite too.
class CSkinSprite : public CSkinBase<CSkinSprite, ISkinSprite>, public CSkinControlWindow {
public:
    CSkinSprite();
    ~CSkinSprite() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    void Reload() override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

private:
    void Draw(HDC dc);

    HBITMAP m_image = nullptr;
    const tinyxml2::XMLElement* m_element = nullptr;
    const tinyxml2::XMLElement* m_profiles = nullptr;
};
