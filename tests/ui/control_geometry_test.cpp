// Control arithmetic: 9-grid rectangles, state and piece choice, text fitting, icon button
// layout, progress and sprite-range formulas.
#include "ui/controls/control_geometry.h"

#include <gtest/gtest.h>

#include <cstdint>

TEST(ControlGeometry, NineGridKeepsCornersAndStretchesTheRest)
{
    struct Case {
        PixelRect rect;
        int tlw, tlh, brw, brh;
        PixelRect expected[9];
    };
    const Case cases[] = {
        // A 36-piece button stretched to 200 x 40 with 8 x 8 corners.
        {{0, 0, 200, 40},
         8,
         8,
         8,
         8,
         {{0, 0, 8, 8},
          {8, 0, 192, 8},
          {192, 0, 200, 8},
          {0, 8, 8, 32},
          {8, 8, 192, 32},
          {192, 8, 200, 32},
          {0, 32, 8, 40},
          {8, 32, 192, 40},
          {192, 32, 200, 40}}},
        // Different corner sizes and an offset rectangle.
        {{10, 20, 110, 50},
         5,
         6,
         7,
         4,
         {{10, 20, 15, 26},
          {15, 20, 103, 26},
          {103, 20, 110, 26},
          {10, 26, 15, 46},
          {15, 26, 103, 46},
          {103, 26, 110, 46},
          {10, 46, 15, 50},
          {15, 46, 103, 50},
          {103, 46, 110, 50}}},
    };
    for (const Case& c : cases) {
        PixelRect out[9];
        NineGridRects(c.rect, c.tlw, c.tlh, c.brw, c.brh, out);
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(out[i], c.expected[i]) << "piece " << i;
    }
}

TEST(ControlGeometry, ButtonStateIndex)
{
    struct Case {
        bool enabled, selected, hover;
        size_t pieces;
        int index;
    };
    const Case cases[] = {
        {true, false, false, 4, 0},  {true, false, true, 4, 1},     {true, true, true, 4, 2},
        {false, true, true, 4, 3},   {true, false, false, 36, 0},   {true, false, true, 36, 9},
        {true, true, false, 36, 18}, {false, false, false, 36, 27}, {true, false, true, 8, 9},
        {true, true, true, 8, 18},   {false, true, true, 8, 27},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ButtonStateIndex(c.enabled, c.selected, c.hover, c.pieces), c.index);
}

TEST(ControlGeometry, FitToText)
{
    struct Case {
        int text, texture, offsetX, button, width;
    };
    const Case cases[] = {
        {50, 16, 0, 200, 69}, // text + texture + 3
        {50, 16, 5, 200, 74}, // offset counts
        {190, 16, 0, 200, 200}, // never wider than the button
        {0, 16, 0, 200, 200}, // no text: button width
        {1, 0, 0, 200, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitToTextWidth(c.text, c.texture, c.offsetX, c.button), c.width);
}

// The check box's piece and text fonts from the state the control is in, through the state
// index its 8-piece texture gets from the button base (as drawing does).
TEST(ControlGeometry, CheckBoxPiecesAndTextState)
{
    const size_t kCheckBoxPieces = 8;
    struct Case {
        const char* name;
        bool enabled, pressed, hover, checked;
        int piece;
        int textState;
    };
    const Case cases[] = {
        {"at rest unchecked: disabled fonts", true, false, false, false, 0, 3},
        {"at rest checked: pressed fonts", true, false, false, true, 1, 2},
        {"pressed unchecked: hover fonts", true, true, true, false, 2, 1},
        {"pressed checked", true, true, true, true, 3, 1},
        {"hovered unchecked: pressed fonts", true, false, true, false, 4, 2},
        {"hovered checked", true, false, true, true, 5, 2},
        {"disabled unchecked", false, false, false, false, 6, 3},
        {"disabled checked, even when hovered", false, false, true, true, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = ButtonStateIndex(c.enabled, c.pressed, c.hover, kCheckBoxPieces);
        EXPECT_EQ(CheckBoxPiece(index, c.checked), c.piece);
        EXPECT_EQ(CheckBoxTextState(index, c.checked), c.textState);
    }
}

TEST(ControlGeometry, IconButtonLayout)
{
    struct Case {
        const char* what;
        IconButtonLayoutInput in;
        PixelRect icon;
        PixelRect text;
    };
    auto input = [](int textAlign, int iconAlign, int border, bool pressed) {
        IconButtonLayoutInput in;
        in.rect = {0, 0, 200, 40};
        in.iconWidth = 20;
        in.iconHeight = 16;
        in.textWidth = 60;
        in.textAlign = textAlign;
        in.iconAlign = iconAlign;
        in.iconBorder = border;
        in.pressed = pressed;
        return in;
    };
    const Case cases[] = {
        // Default: text on the left, icon on the right, centred as a group: x = (200-20-60)/2.
        {"default", input(0, 0, 0, false), {120, 12, 140, 28}, {60, 0, 120, 40}},
        // Right-aligned text: icon first, text after it.
        {"textAlign right", input(2, 0, 0, false), {60, 12, 80, 28}, {80, 0, 140, 40}},
        // With a border of 10: avail 190, x = 55; the text ends before the border.
        {"border", input(2, 0, 10, false), {55, 12, 75, 28}, {85, 0, 145, 40}},
        {"border default", input(0, 0, 10, false), {125, 12, 145, 28}, {55, 0, 115, 40}},
        // Icon spanning the whole width, text over everything.
        {"iconAlign left", input(0, 1, 0, false), {0, 12, 200, 28}, {0, 0, 200, 40}},
        {"pressed", input(0, 0, 0, true), {121, 13, 141, 29}, {61, 1, 121, 41}},
    };
    for (const Case& c : cases) {
        IconButtonLayout out = LayOutIconButton(c.in);
        EXPECT_EQ(out.icon, c.icon) << c.what;
        EXPECT_EQ(out.text, c.text) << c.what;
    }
    // A text wider than the room starts at the border.
    IconButtonLayoutInput wide = input(2, 0, 6, false);
    wide.textWidth = 400;
    EXPECT_EQ(LayOutIconButton(wide).icon.left, 6);
    EXPECT_EQ(LayOutIconButton(wide).text.right, 194);
    EXPECT_EQ(IconButtonAlignment("left"), 1);
    EXPECT_EQ(IconButtonAlignment("right"), 2);
    EXPECT_EQ(IconButtonAlignment("Right"), 0);
    EXPECT_EQ(IconButtonAlignment(nullptr), 0);
}

TEST(ControlGeometry, ProgressAndSpriteRange)
{
    EXPECT_EQ(ProgressBarWidth(37, 200), 74);
    EXPECT_EQ(ProgressBarWidth(0, 200), 0);
    EXPECT_EQ(ProgressBarWidth(100, 200), 200);
    EXPECT_EQ(ProgressBarWidth(50, 201), 100);
    EXPECT_EQ(ProgressBarWidth(-5, 200), 0);

    struct Case {
        uint32_t tick;
        int range;
        int x;
    };
    const Case cases[] = {
        {0, 80, 0},
        {80, 80, 80},
        {120, 80, 40},
        {160, 80, 0},
        {168, 80, 8},
        {5, 0, 0},
        {5, -3, 0},
        {7, 1, 1},
        {0xFFFFFFF8u, 80, 72}, // 4294967288 mod 160 = 88
        {0xFFFFFFFFu, 80, 65},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SpriteRangeX(c.tick, c.range), c.x) << c.tick << " " << c.range;
}
