/*
 * Sorts a control's custom draw notification by its draw stage and passes it to the matching
 * overridable step, whose flags become the notification's result.
 */
#include "ui/window/custom_draw_win.h"

bool CCustomDraw::HandleCustomDraw(const NMHDR* header, LRESULT& result)
{
    if (header == nullptr || header->code != static_cast<UINT>(NM_CUSTOMDRAW))
        return false;
    // The steps get the structure writable, because they may change what the control draws with.
    NMCUSTOMDRAW* draw = reinterpret_cast<NMCUSTOMDRAW*>(const_cast<NMHDR*>(header));
    switch (draw->dwDrawStage) {
    case CDDS_PREPAINT:
        result = OnPrePaint(draw);
        break;
    case CDDS_POSTPAINT:
        result = OnPostPaint(draw);
        break;
    case CDDS_PREERASE:
        result = OnPreErase(draw);
        break;
    case CDDS_POSTERASE:
        result = OnPostErase(draw);
        break;
    case CDDS_ITEMPREPAINT:
        result = OnItemPrePaint(draw);
        break;
    case CDDS_ITEMPOSTPAINT:
        result = OnItemPostPaint(draw);
        break;
    case CDDS_ITEMPREERASE:
        result = OnItemPreErase(draw);
        break;
    case CDDS_ITEMPOSTERASE:
        result = OnItemPostErase(draw);
        break;
    // Of the subitem stages only this one has a step; the others take the default.
    case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        result = OnSubItemPrePaint(draw);
        break;
    default:
        result = CDRF_DODEFAULT;
        break;
    }
    return true;
}
