#pragma once

#include <cstddef>
#include <cstdint>

// The arithmetic of the skinned controls, apart from any drawing.

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool operator==(const PixelRect& other) const
    {
        return left == other.left && top == other.top && right == other.right &&
               bottom == other.bottom;
    }
};

// Visual states of the button family.
enum ButtonVisualState { bvsNormal = 0, bvsHover = 1, bvsPressed = 2, bvsDisabled = 3 };

// The nine target rectangles of a 3 x 3 piece grid stretched over rect: the corners keep the size
// of the top-left piece (first) and the bottom-right piece (last); edges and centre stretch.
// Row by row, left to right.
void NineGridRects(const PixelRect& rect, int topLeftWidth, int topLeftHeight, int bottomRightWidth,
                   int bottomRightHeight, PixelRect out[9]);

// A button texture of one piece per state, and the step between states in every other texture
// (nine pieces per state in a 36-piece grid; the check box's 8 pieces read 9/18/27 too).
const size_t kPiecesOneStateEach = 4;
const int kPiecesPerGridState = 9;

// The state index a button draws: disabled, else pressed, else hover, else normal; the state
// itself (0-3) with 4 pieces, else nine times it (0, 9, 18, 27), as the 36-piece grid and the
// check box expect.
int ButtonStateIndex(bool enabled, bool selected, bool hover, size_t pieceCount);

// Width of a text-only button for one font: min(text + texture width + offset x + 3, button
// width) when the text is at least 1 pixel wide, else the button width.
int FitToTextWidth(int textWidth, int textureWidth, int offsetX, int buttonWidth);

// Check box: the box piece for a state index (9 hover, 18 pressed, 27 disabled, else rest) and
// the checked flag; pieces are normal, pressed, hover, disabled, each unchecked then checked.
int CheckBoxPiece(int stateIndex, bool checked);
// The state whose fonts and colour the check box text uses (1 hover, 2 pressed, 3 disabled):
// the hover ones while pressed, the pressed ones while hovering or checked at rest, the disabled
// ones while disabled or unchecked at rest.
int CheckBoxTextState(int stateIndex, bool checked);

// Icon button: where the icon and the text go inside rect.
struct IconButtonLayoutInput {
    PixelRect rect;
    int iconWidth = 0;
    int iconHeight = 0;
    int textWidth = 0;
    int textAlign = 0; // 0 default, 1 left, 2 right
    int iconAlign = 0; // the same values
    int iconBorder = 0;
    int offsetX = 0;
    int offsetY = 0;
    bool pressed = false;
};
struct IconButtonLayout {
    PixelRect icon;
    PixelRect text;
};
IconButtonLayout LayOutIconButton(const IconButtonLayoutInput& input);
// "left" -> 1, "right" -> 2, anything else or null -> 0.
int IconButtonAlignment(const char* value);

// Progress bar: the visible part of the bar, percent x bar width / 100 (integer).
int ProgressBarWidth(int percent, int barWidth);
// Sprite range: the bar's x for a tick, travelling from 0 to range and back.
int SpriteRangeX(uint32_t tick, int range);
