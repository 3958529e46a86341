/*
 * Works out where a list's first visible line goes after a key, a scroll bar code or a wheel step,
 * and how tall and how many its rows are. It is pure arithmetic on the values passed in: nothing
 * is remembered between calls, so the caller stores the returned top and repaints. The largest top
 * that still fills the page is count - perPage, and the limits below are built on it.
 */
#include "ui/controls/list_scroll.h"

#include <algorithm>

namespace {

// Negative when the lines do not fill the page: 3 lines at 10 per page give -7, so a caller has to
// compare or clamp before using it as a top.
int32_t Last(int32_t count, int32_t perPage)
{
    return count - perPage;
}

} // namespace

int32_t ListTopAfterKey(int32_t key, int32_t top, int32_t count, int32_t perPage)
{
    int32_t value;
    switch (key) {
    case lkPageUp:
        value = top - perPage;
        break;
    case lkPageDown:
        value = std::min(Last(count, perPage), top + perPage);
        break;
    case lkEnd:
        value = Last(count, perPage);
        break;
    case lkHome:
        value = 0;
        break;
    case lkUp:
        value = top - 1;
        break;
    case lkDown:
        value = std::min(Last(count, perPage), top + 1);
        break;
    default:
        return -1;
    }
    // The clamp serves page up near the start (top 2 at 10 per page gives -8) and lists shorter
    // than a page. It also keeps -1 free to mean a key that does not scroll.
    return std::max(0, value);
}

ListScrollResult ListTopAfterScroll(int32_t code, int32_t thumbPosition, int32_t top, int32_t count,
                                    int32_t perPage)
{
    ListScrollResult result;
    result.top = top;
    switch (code) {
    case 0: // SB_LINEUP
        if (top > 0) {
            result.changes = true;
            result.top = top - 1;
        }
        break;
    case 1: // SB_LINEDOWN
        if (top < Last(count, perPage)) {
            result.changes = true;
            result.top = top + 1;
        }
        break;
    case 2: // SB_PAGEUP
        result.changes = true;
        result.top = std::max(0, top - perPage);
        break;
    case 3: // SB_PAGEDOWN
        result.changes = true;
        result.top = std::max(0, std::min(top + perPage, Last(count, perPage)));
        break;
    case 4: // SB_THUMBPOSITION
        result.changes = true;
        result.top = thumbPosition;
        break;
    case 5: // SB_THUMBTRACK
        result.changes = true;
        result.top = thumbPosition;
        result.moveBar = false;
        break;
    case 6: // SB_TOP
        result.changes = true;
        result.top = 0;
        break;
    case 7: // SB_BOTTOM
        result.changes = true;
        result.top = std::max(0, Last(count, perPage));
        break;
    default:
        result.handled = false;
        break;
    }
    return result;
}

int32_t ListTopAfterWheel(int32_t delta, int32_t top, int32_t count, int32_t perPage)
{
    // With 20 lines at 10 per page, a top of 8 moves down to 10, not 11. A short list has a
    // negative last top, so the comparison fails and its top stays put.
    if (delta <= 0) {
        if (top < Last(count, perPage))
            return std::min(Last(count, perPage), top + 3);
        return top;
    }
    if (top > 0)
        return std::max(0, top - 3);
    return top;
}

bool ListNeedsScrollBar(int32_t count, int32_t perPage, int32_t& rangeMax)
{
    rangeMax = 0;
    if (perPage >= count)
        return false;
    rangeMax = count - perPage;
    return true;
}

int32_t ListLineHeight(int32_t smallestFontSize)
{
    // A size of -12 gives 17 pixels, and 0 gives 5.
    return smallestFontSize < 1 ? 5 - smallestFontSize : smallestFontSize;
}

int32_t ListRowHeight(int32_t proposed, int32_t lineHeight, bool hasHighlight,
                      int32_t highlightHeight)
{
    if (hasHighlight)
        return std::max(proposed, highlightHeight);
    return lineHeight;
}

int32_t ListRowsShown(int32_t top, int32_t count, int32_t perPage)
{
    // With 25 lines, a top of 20 and 10 per page, 5 rows are left. A top past the end gives 0, so
    // loops over the rows do not run.
    return std::max(0, std::min(perPage, count - top));
}
