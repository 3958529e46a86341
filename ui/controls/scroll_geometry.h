#pragma once

#include <cstdint>

// Geometry of the skinned vertical scroll bar, in its client coordinates: up button on top,
// track below it, down button below the track; the thumb moves inside the track.

struct ScrollRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(int32_t x, int32_t y) const
    {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// Sizes of the four images (up normal, track, down normal, thumb).
struct ScrollBarImages {
    int32_t upWidth = 0, upHeight = 0;
    int32_t trackWidth = 0, trackHeight = 0;
    int32_t downWidth = 0, downHeight = 0;
    int32_t thumbWidth = 0, thumbHeight = 0;
};

struct ScrollState {
    int32_t minimum = 0;
    int32_t maximum = 0;
    int32_t position = 0;
};

// Pressed parts.
enum ScrollPart : int32_t {
    spNone = -1,
    spUpButton = 1,
    spDownButton = 2,
    spThumb = 3,
    spTrackAbove = 4,
    spTrackBelow = 5,
};

// Width and height of the control: track width, and the three heights stacked.
void ScrollBarSize(const ScrollBarImages& images, int32_t& width, int32_t& height);
ScrollRect UpButtonRect(const ScrollBarImages& images);
ScrollRect TrackRect(const ScrollBarImages& images);
ScrollRect DownButtonRect(const ScrollBarImages& images);
// Empty when the thumb does not fit in the track.
ScrollRect ThumbRect(const ScrollBarImages& images, const ScrollState& state);
// The position of a thumb whose top is at y, in this integer order:
//   (y - track top) * 100 / d * (maximum - minimum) / 100 + minimum, d = track height - thumb
// height (the track height when the thumb does not fit); the minimum when d is 0.
int32_t PosFromY(const ScrollBarImages& images, const ScrollState& state, int32_t y);
// The part under a press at (x, y); a press in the track beside the thumb is no part.
ScrollPart HitPart(const ScrollBarImages& images, const ScrollState& state, int32_t x, int32_t y);
// The thumb top while dragging with the mouse at y, grabbed dragOffset below its top: clamped
// to the track. Only meaningful while y lies within the track (top and bottom included).
int32_t DragTop(const ScrollBarImages& images, int32_t y, int32_t dragOffset);
bool DragFollows(const ScrollBarImages& images, int32_t y);

// SB_* codes the bar sends.
enum ScrollCode : int32_t {
    scLineUp = 0,
    scLineDown = 1,
    scPageUp = 2,
    scPageDown = 3,
    scThumbPosition = 4,
    scThumbTrack = 5,
    scTop = 6,
    scBottom = 7,
    scEndScroll = 8,
    scNone = -1,
};

// What the repeat timer sends for the held part with the mouse at (x, y): the button's line
// step while the mouse is on it, the track's page step while the mouse is on the track on the
// far side of the thumb; scNone otherwise (the timer keeps running).
ScrollCode RepeatCode(const ScrollBarImages& images, const ScrollState& state, ScrollPart part,
                      int32_t x, int32_t y);
