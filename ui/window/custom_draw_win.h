#pragma once

#include <windows.h>
#include <commctrl.h>

// NM_CUSTOMDRAW of a common control split into one overridable step per draw stage. A control
// calls HandleCustomDraw from its reflected WM_NOTIFY; each step returns the CDRF_* flags, and the
// defaults ask for nothing more (CDRF_DODEFAULT).
class CCustomDraw {
public:
    virtual ~CCustomDraw() = default;

    // True when header is an NM_CUSTOMDRAW notification; result gets the step's flags.
    bool HandleCustomDraw(const NMHDR* header, LRESULT& result);

    virtual DWORD OnPrePaint(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnPostPaint(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnPreErase(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnPostErase(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnItemPrePaint(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnItemPostPaint(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnItemPreErase(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnItemPostErase(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
    virtual DWORD OnSubItemPrePaint(NMCUSTOMDRAW* draw) { return CDRF_DODEFAULT; }
};
