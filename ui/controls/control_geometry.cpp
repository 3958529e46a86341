#include "ui/controls/control_geometry.h"

#include <algorithm>
#include <cstring>

void NineGridRects(const PixelRect& rect, int topLeftWidth, int topLeftHeight, int bottomRightWidth,
                   int bottomRightHeight, PixelRect out[9])
{
    const int xs[4] = {rect.left, rect.left + topLeftWidth, rect.right - bottomRightWidth,
                       rect.right};
    const int ys[4] = {rect.top, rect.top + topLeftHeight, rect.bottom - bottomRightHeight,
                       rect.bottom};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out[r * 3 + c] = PixelRect{xs[c], ys[r], xs[c + 1], ys[r + 1]};
    }
}

int ButtonStateIndex(bool enabled, bool selected, bool hover, size_t pieceCount)
{
    int state = bvsNormal;
    if (!enabled)
        state = bvsDisabled;
    else if (selected)
        state = bvsPressed;
    else if (hover)
        state = bvsHover;
    return pieceCount == kPiecesOneStateEach ? state : state * kPiecesPerGridState;
}

int FitToTextWidth(int textWidth, int textureWidth, int offsetX, int buttonWidth)
{
    if (textWidth < 1)
        return buttonWidth;
    return std::min(textWidth + textureWidth + offsetX + 3, buttonWidth);
}

namespace {

int CheckBoxBase(int stateIndex)
{
    switch (stateIndex) {
    case 9:
        return 4;
    case 18:
        return 2;
    case 27:
        return 6;
    default:
        return 0;
    }
}

} // namespace

int CheckBoxPiece(int stateIndex, bool checked)
{
    return CheckBoxBase(stateIndex) + (checked ? 1 : 0);
}

int CheckBoxTextState(int stateIndex, bool checked)
{
    int state = CheckBoxBase(stateIndex) / 2;
    if (state == 0)
        state = checked ? 2 : 3;
    return state;
}

IconButtonLayout LayOutIconButton(const IconButtonLayoutInput& in)
{
    IconButtonLayout out;
    const PixelRect& r = in.rect;
    int iconTop = (r.bottom - in.iconHeight) / 2;
    int iconBottom = iconTop + in.iconHeight;
    if (in.iconAlign != 0) {
        out.icon = PixelRect{r.left, iconTop, r.right, iconBottom};
        out.text = r;
    } else {
        int width = r.right - r.left;
        int avail = width - in.iconBorder;
        int x = std::max((avail - in.iconWidth - in.textWidth) / 2, in.iconBorder);
        if (in.textAlign == 2) {
            out.icon = PixelRect{x, iconTop, x + in.iconWidth, iconBottom};
            int textLeft = x + in.iconWidth + in.iconBorder;
            out.text =
                PixelRect{textLeft, r.top, std::min(textLeft + in.textWidth, avail), r.bottom};
        } else {
            out.icon = PixelRect{width - x - in.iconWidth, iconTop, width - x, iconBottom};
            out.text = PixelRect{x, r.top, width - x - in.iconWidth - in.iconBorder, r.bottom};
        }
    }
    out.text.top = r.top;
    out.text.bottom = r.bottom;
    out.text.left += in.offsetX;
    out.text.right += in.offsetX;
    out.text.top += in.offsetY;
    out.text.bottom += in.offsetY;
    if (in.pressed) {
        for (PixelRect* p : {&out.icon, &out.text}) {
            p->left += 1;
            p->right += 1;
            p->top += 1;
            p->bottom += 1;
        }
    }
    return out;
}

int IconButtonAlignment(const char* value)
{
    if (value == nullptr)
        return 0;
    if (std::strcmp(value, "left") == 0)
        return 1;
    if (std::strcmp(value, "right") == 0)
        return 2;
    return 0;
}

int ProgressBarWidth(int percent, int barWidth)
{
    long long width = static_cast<long long>(percent) * barWidth / 100;
    if (width < 0)
        return 0;
    return static_cast<int>(std::min<long long>(width, 0x7FFFFFFF));
}

int SpriteRangeX(uint32_t tick, int range)
{
    if (range <= 0)
        return 0;
    uint32_t period = 2u * static_cast<uint32_t>(range);
    uint32_t t = tick % period;
    return t < static_cast<uint32_t>(range) ? static_cast<int>(t) : static_cast<int>(period - t);
}
