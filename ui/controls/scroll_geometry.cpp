/*
 * Converts image sizes and the scroll range into rectangles, and mouse points into parts,
 * positions and scroll codes. The pieces are stacked, each starting where the one above ends, so a
 * change of one height moves everything below it. ThumbRect goes from position to pixels and
 * PosFromY goes back; hit testing and the repeat timer compare the mouse with the same rectangles
 * that these sizes give. Nothing is stored between calls.
 */
#include "ui/controls/scroll_geometry.h"

void ScrollBarSize(const ScrollBarImages& images, int32_t& width, int32_t& height)
{
    width = images.trackWidth;
    height = images.upHeight + images.trackHeight + images.downHeight;
}

ScrollRect UpButtonRect(const ScrollBarImages& images)
{
    return ScrollRect{0, 0, images.upWidth, images.upHeight};
}

ScrollRect TrackRect(const ScrollBarImages& images)
{
    return ScrollRect{0, images.upHeight, images.trackWidth, images.upHeight + images.trackHeight};
}

ScrollRect DownButtonRect(const ScrollBarImages& images)
{
    const int32_t trackBottom = TrackRect(images).bottom;
    return ScrollRect{0, trackBottom, images.downWidth, trackBottom + images.downHeight};
}

ScrollRect ThumbRect(const ScrollBarImages& images, const ScrollState& state)
{
    const int32_t room = images.trackHeight - images.thumbHeight;
    // A thumb exactly as tall as the track has no room to move and counts as not fitting too.
    if (room <= 0)
        return ScrollRect{};
    int64_t span = static_cast<int64_t>(state.maximum) - state.minimum;
    // An empty range would divide by zero; with 1, a position equal to the minimum puts the thumb
    // at the top of the track.
    if (span == 0)
        span = 1;
    // Multiplying before dividing keeps the fraction: 60 pixels of room, a range of 0 to 100 and
    // position 50 give an offset of 30. The product can exceed 32 bits.
    const int64_t offset = (static_cast<int64_t>(state.position) - state.minimum) * room / span;
    const int32_t top = static_cast<int32_t>(offset) + images.upHeight;
    return ScrollRect{0, top, images.thumbWidth, top + images.thumbHeight};
}

int32_t PosFromY(const ScrollBarImages& images, const ScrollState& state, int32_t y)
{
    int32_t d = images.trackHeight - images.thumbHeight;
    if (d <= 0)
        d = images.trackHeight;
    // Only a track of height 0 gets here, because the fallback above has replaced a d of 0 or less
    // by the track height.
    if (d == 0)
        return state.minimum;
    const int64_t span = static_cast<int64_t>(state.maximum) - state.minimum;
    // The way down the track is cut to whole percents first, so large ranges move in steps: 20
    // pixels of d = 60 are 33 percent, which in a range of 0 to 1000 gives 330, not 333.
    const int64_t value =
        (static_cast<int64_t>(y) - images.upHeight) * 100 / d * span / 100 + state.minimum;
    return static_cast<int32_t>(value);
}

ScrollPart HitPart(const ScrollBarImages& images, const ScrollState& state, int32_t x, int32_t y)
{
    if (UpButtonRect(images).Contains(x, y))
        return spUpButton;
    if (DownButtonRect(images).Contains(x, y))
        return spDownButton;
    // When the thumb does not fit, this is all zeros and contains no point, so a press on the
    // track then counts as below the thumb.
    const ScrollRect thumb = ThumbRect(images, state);
    if (thumb.Contains(x, y))
        return spThumb;
    if (TrackRect(images).Contains(x, y)) {
        if (y < thumb.top)
            return spTrackAbove;
        if (y >= thumb.bottom)
            return spTrackBelow;
    }
    return spNone;
}

bool DragFollows(const ScrollBarImages& images, int32_t y)
{
    const ScrollRect track = TrackRect(images);
    return y >= track.top && y <= track.bottom;
}

int32_t DragTop(const ScrollBarImages& images, int32_t y, int32_t dragOffset)
{
    const ScrollRect track = TrackRect(images);
    int32_t top = y - dragOffset;
    const int32_t lowest = track.bottom - images.thumbHeight;
    if (top > lowest)
        top = lowest;
    // Tested last so that the track's top wins when the thumb is taller than the track and the
    // lowest place lies above it.
    if (top < track.top)
        top = track.top;
    return top;
}

// The thumb is computed anew from the state on each call, so a held page step ends once the thumb
// has moved up to the mouse.
ScrollCode RepeatCode(const ScrollBarImages& images, const ScrollState& state, ScrollPart part,
                      int32_t x, int32_t y)
{
    const ScrollRect thumb = ThumbRect(images, state);
    const ScrollRect track = TrackRect(images);
    switch (part) {
    case spUpButton:
        return UpButtonRect(images).Contains(x, y) ? scLineUp : scNone;
    case spDownButton:
        return DownButtonRect(images).Contains(x, y) ? scLineDown : scNone;
    case spTrackAbove:
        return track.Contains(x, y) && y < thumb.top ? scPageUp : scNone;
    case spTrackBelow:
        return track.Contains(x, y) && y >= thumb.bottom ? scPageDown : scNone;
    default:
        return scNone;
    }
}
