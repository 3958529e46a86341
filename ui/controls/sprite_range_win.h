#pragma once

#include "ui/skin/skin_control_win.h"

#include <cstdint>

struct ISkinSpriteRange : ISkinable {};

// The "busy" animation (element `spriteRange`): a bar sliding back and forth over a background,
// moved by the dialog's animation timer.
class CSkinSpriteRange : public CSkinBase<CSkinSpriteRange, ISkinSpriteRange>,
                         public CSkinControlWindow {
public:
    CSkinSpriteRange();
    ~CSkinSpriteRange() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    void SetTick(uint32_t tick) { m_tick = tick; }
    uint32_t GetTick() const { return m_tick; }
    // Background width minus bar width; the bar moves only when it is positive.
    int GetRange() const { return m_range; }

private:
    void Draw(HDC dc);

    HBITMAP m_background = nullptr;
    HBITMAP m_bar = nullptr;
    uint32_t m_tick = 0;
    int m_range = 0;
};
