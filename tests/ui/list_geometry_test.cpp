/*
 * Checks the pixel arithmetic of a vertical scroll bar and the line arithmetic of a list against
 * worked numbers, with no window involved. The bar cases share the image sizes from Bar() and take
 * their state from Range(), and they follow the mapping both ways: from position to thumb, and
 * from a y coordinate back to a position. The list cases mostly use 30 lines with 10 rows, so the
 * highest top line is 20. The expected values fix integer rounding and clamping, so dividing
 * before multiplying can fail them.
 */
#include "ui/controls/list_scroll.h"
#include "ui/controls/scroll_geometry.h"

#include <gtest/gtest.h>

namespace {

// Up button 16 x 16, track 16 x 100, down button 16 x 16, thumb 16 x 20.
ScrollBarImages Bar()
{
    // The track is 80 pixels taller than the thumb, and this travel underlies the expected thumb
    // tops and positions.
    ScrollBarImages images;
    images.upWidth = images.upHeight = 16;
    images.trackWidth = 16;
    images.trackHeight = 100;
    images.downWidth = images.downHeight = 16;
    images.thumbWidth = 16;
    images.thumbHeight = 20;
    return images;
}

ScrollState Range(int32_t minimum, int32_t maximum, int32_t position)
{
    ScrollState state;
    state.minimum = minimum;
    state.maximum = maximum;
    state.position = position;
    return state;
}

} // namespace

TEST(ScrollGeometry, SizeAndParts)
{
    int32_t width = 0, height = 0;
    ScrollBarSize(Bar(), width, height);
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 132);
    // A bottom is exclusive and equals the next part's top, so track and down button meet at 116
    // without a shared pixel.
    EXPECT_EQ(TrackRect(Bar()).top, 16);
    EXPECT_EQ(TrackRect(Bar()).bottom, 116);
    EXPECT_EQ(DownButtonRect(Bar()).top, 116);
    EXPECT_EQ(DownButtonRect(Bar()).bottom, 132);
}

TEST(ScrollGeometry, ThumbTopTable)
{
    struct Case {
        int32_t minimum, maximum, position, top;
    };
    const Case cases[] = {
        {0, 20, 10, 56}, // 16 + 10 * 80 / 20
        {0, 20, 0, 16},   {0, 20, 20, 96}, {5, 5, 5, 16}, // equal range divides by 1
        {10, 30, 20, 56}, {0, 3, 1, 42}, // 16 + 80 / 3 = 16 + 26
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        const ScrollRect thumb = ThumbRect(Bar(), Range(c.minimum, c.maximum, c.position));
        EXPECT_EQ(thumb.top, c.top);
        EXPECT_EQ(thumb.bottom, c.top + 20);
        EXPECT_EQ(thumb.right, 16);
    }
    // A thumb as tall as the track has no travel, 100 - 100 = 0, and an empty rectangle is
    // expected.
    ScrollBarImages noRoom = Bar();
    noRoom.thumbHeight = 100;
    EXPECT_TRUE(ThumbRect(noRoom, Range(0, 20, 10)).Empty());
}

TEST(ScrollGeometry, PosFromYKeepsItsIntegerOrder)
{
    struct Case {
        int32_t y, minimum, maximum, position;
    };
    const Case cases[] = {
        {96, 0, 20, 20},
        {16, 0, 20, 0},
        {56, 0, 20, 10},
        // (17 - 16) * 100 / 80 = 1, * 20 / 100 = 0: small moves stay at the minimum
        {17, 0, 20, 0},
        {20, 0, 20, 1}, // 4 * 100 / 80 = 5, * 20 / 100 = 1
        {56, 10, 30, 20},
        {15, 0, 20, 0}, // 1 pixel above the track rounds toward 0
    };
    // The offset becomes a whole percentage first and a position second: for 10..30, y 56 gives 40
    // * 100 / 80 = 50, then 50 * 20 / 100 = 10, plus the minimum 10 = 20.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(PosFromY(Bar(), Range(c.minimum, c.maximum, 0), c.y), c.position);
    }
    ScrollBarImages noRoom = Bar();
    noRoom.thumbHeight = 120; // d = track height
    // (66 - 16) * 100 / 100 = 50, then 50 * 10 / 100 = 5.
    EXPECT_EQ(PosFromY(noRoom, Range(0, 10, 0), 66), 5);
    ScrollBarImages noTrack = Bar();
    // Track and thumb of 0 leave nothing to divide by, so the minimum is expected.
    noTrack.trackHeight = 0;
    noTrack.thumbHeight = 0;
    EXPECT_EQ(PosFromY(noTrack, Range(3, 10, 0), 50), 3);
}

TEST(ScrollGeometry, DragClampsToTheTrack)
{
    // Grabbed 5 pixels below its top, dragged down to the track's bottom (y = 116).
    EXPECT_TRUE(DragFollows(Bar(), 116));
    // 116 - 5 = 111 would push the thumb past the track, so it is held at 116 - 20 = 96, the last
    // top that fits.
    const int32_t top = DragTop(Bar(), 116, 5);
    EXPECT_EQ(top, 96);
    EXPECT_EQ(PosFromY(Bar(), Range(0, 20, 0), top), 20);
    EXPECT_FALSE(DragFollows(Bar(), 117)); // below the track the thumb stays
    EXPECT_FALSE(DragFollows(Bar(), 15));
    // 16 - 5 = 11 lies above the track, so the top is held at 16.
    EXPECT_EQ(DragTop(Bar(), 16, 5), 16);
}

TEST(ScrollGeometry, HitPartsAndRepeat)
{
    const ScrollState state = Range(0, 20, 10); // thumb 56..76
    struct Case {
        int32_t x, y;
        ScrollPart part;
    };
    const Case cases[] = {
        {5, 0, spUpButton},     {5, 15, spUpButton},    {5, 16, spTrackAbove},
        {5, 55, spTrackAbove},  {5, 56, spThumb},       {5, 75, spThumb},
        {5, 76, spTrackBelow},  {5, 115, spTrackBelow}, {5, 116, spDownButton},
        {5, 131, spDownButton}, {5, 132, spNone},       {16, 60, spNone},
    };
    // Edges are half-open: y 56 is the thumb and y 76 already the track below it, while x 16 and y
    // 132 are the first pixels outside the bar.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        EXPECT_EQ(HitPart(Bar(), state, c.x, c.y), c.part);
    }
    // The part is the one that was pressed and the point is where the mouse is now; a button
    // repeats while the two agree.
    EXPECT_EQ(RepeatCode(Bar(), state, spDownButton, 5, 120), scLineDown);
    EXPECT_EQ(RepeatCode(Bar(), state, spDownButton, 5, 100), scNone); // moved off: pause
    EXPECT_EQ(RepeatCode(Bar(), state, spUpButton, 5, 3), scLineUp);
    EXPECT_EQ(RepeatCode(Bar(), state, spTrackBelow, 5, 100), scPageDown);
    // Paging stops once the thumb has passed the mouse point.
    EXPECT_EQ(RepeatCode(Bar(), Range(0, 20, 20), spTrackBelow, 5, 100), scNone);
    EXPECT_EQ(RepeatCode(Bar(), state, spTrackAbove, 5, 30), scPageUp);
    EXPECT_EQ(RepeatCode(Bar(), state, spThumb, 5, 60), scNone);
}

TEST(ListScroll, KeysWithThirtyLinesTenPerPage)
{
    struct Case {
        int32_t key, top, expected;
    };
    const Case cases[] = {
        {lkPageDown, 15, 20}, {lkEnd, 0, 20}, {lkDown, 20, 20}, {lkDown, 3, 4},
        {lkUp, 0, 0},         {lkUp, 7, 6},   {lkPageUp, 5, 0}, {lkPageUp, 15, 5},
        {lkHome, 13, 0},      {0x25, 5, -1},  {0x27, 5, -1},
    };
    // Page down from 15 asks for 25 and is held at 20. The result -1 marks a key that does not
    // scroll, which no valid top line can equal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(ListTopAfterKey(c.key, c.top, 30, 10), c.expected);
    }
    EXPECT_EQ(ListTopAfterKey(lkEnd, 0, 8, 10), 0); // fewer lines than rows
}

TEST(ListScroll, ScrollCodesAndWheel)
{
    struct Case {
        int32_t code, thumb, top;
        bool handled, changes;
        int32_t expected;
        bool moveBar;
    };
    const Case cases[] = {
        {0, 0, 0, true, false, 0, true},   {0, 0, 4, true, true, 3, true},
        {1, 0, 20, true, false, 20, true}, {1, 0, 19, true, true, 20, true},
        {2, 0, 4, true, true, 0, true},    {3, 0, 15, true, true, 20, true},
        {4, 12, 0, true, true, 12, true},  {5, 9, 0, true, true, 9, false},
        {6, 0, 9, true, true, 0, true},    {7, 0, 0, true, true, 20, true},
        {8, 0, 5, false, false, 5, true},
    };
    // A known code is handled even when the top stays put, as code 1 at 20. Codes 4 and 5 both
    // take the thumb value, but 5 expects moveBar to be false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ListScrollResult r = ListTopAfterScroll(c.code, c.thumb, c.top, 30, 10);
        EXPECT_EQ(r.handled, c.handled);
        EXPECT_EQ(r.changes, c.changes);
        EXPECT_EQ(r.top, c.expected);
        EXPECT_EQ(r.moveBar, c.moveBar);
    }
    // A delta of 120 is three lines, against its sign: -1200 from 18 asks for 48 and is held at
    // 20, and 120 from 2 asks for -1 and is held at 0.
    EXPECT_EQ(ListTopAfterWheel(-120, 0, 30, 10), 3);
    EXPECT_EQ(ListTopAfterWheel(-1200, 18, 30, 10), 20);
    EXPECT_EQ(ListTopAfterWheel(120, 2, 30, 10), 0);
    EXPECT_EQ(ListTopAfterWheel(120, 10, 30, 10), 7);
    EXPECT_EQ(ListTopAfterWheel(-120, 0, 8, 10), 0); // 8 lines, 10 rows: nothing moves
    EXPECT_EQ(ListTopAfterWheel(120, 0, 8, 10), 0);
}

TEST(ListScroll, ScrollBarRangeRowsAndLineHeight)
{
    // Starts at -1 so that the 20 checked below must come from the call.
    int32_t rangeMax = -1;
    EXPECT_TRUE(ListNeedsScrollBar(30, 10, rangeMax));
    EXPECT_EQ(rangeMax, 20);
    EXPECT_FALSE(ListNeedsScrollBar(8, 10, rangeMax));
    EXPECT_FALSE(ListNeedsScrollBar(10, 10, rangeMax));
    // Zero or a negative height gives its absolute value plus 5, while a positive height is taken
    // as it is.
    EXPECT_EQ(ListLineHeight(-11), 16);
    EXPECT_EQ(ListLineHeight(0), 5);
    EXPECT_EQ(ListLineHeight(14), 14);
    // The largest height wins, and the last one counts only when the flag is true.
    EXPECT_EQ(ListRowHeight(16, 16, true, 18), 18);
    EXPECT_EQ(ListRowHeight(20, 16, true, 18), 20);
    EXPECT_EQ(ListRowHeight(14, 16, false, 18), 16);
    // 30 - 25 = 5 lines remain from that top; the count is capped at the page size and does not go
    // below 0.
    EXPECT_EQ(ListRowsShown(25, 30, 10), 5);
    EXPECT_EQ(ListRowsShown(0, 8, 10), 8);
    EXPECT_EQ(ListRowsShown(40, 30, 10), 0);
}
