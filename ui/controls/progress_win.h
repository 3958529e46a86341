#pragma once

#include "ui/skin/skin_control_win.h"

struct ISkinProgress : ISkinable {};

// A progress bar (element `progress`): the bar image cut to the percentage over a background.
class CSkinProgress : public CSkinBase<CSkinProgress, ISkinProgress>, public CSkinControlWindow {
public:
    CSkinProgress();
    ~CSkinProgress() override;

    bool Load(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profiles) override;
    bool ProcessWindowMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                              LRESULT& result) override;

    // 0 to 100; repaints without erasing.
    void SetPercent(int percent);
    int GetPercent() const { return m_percent; }

private:
    void Draw(HDC dc);

    HBITMAP m_background = nullptr;
    HBITMAP m_bar = nullptr;
    int m_percent = 0;
};
