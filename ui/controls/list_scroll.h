#pragma once

#include <cstdint>

// The list box's own scrolling: it keeps the index of the line drawn in its first row (the top)
// and moves it by keys, scroll bar codes and the wheel. count = lines, perPage = rows shown.

// Virtual-key codes the list answers to.
enum ListKey : int32_t {
    lkPageUp = 0x21,
    lkPageDown = 0x22,
    lkEnd = 0x23,
    lkHome = 0x24,
    lkUp = 0x26,
    lkDown = 0x28,
};

// The top after a key; -1 when the key does not move the list. Never below 0.
int32_t ListTopAfterKey(int32_t key, int32_t top, int32_t count, int32_t perPage);

struct ListScrollResult {
    bool handled = true; // false: the code is not one the list acts on (result 1)
    bool changes = false; // a new top is applied
    int32_t top = 0;
    bool moveBar = true; // false while the thumb is dragged: the bar already shows it
};

// The top after a scroll bar code (SB_*), with the thumb position of SB_THUMBTRACK and
// SB_THUMBPOSITION.
ListScrollResult ListTopAfterScroll(int32_t code, int32_t thumbPosition, int32_t top, int32_t count,
                                    int32_t perPage);

// The top after one wheel message: three lines whatever the delta; delta <= 0 scrolls down.
int32_t ListTopAfterWheel(int32_t delta, int32_t top, int32_t count, int32_t perPage);

// Whether the list needs its scroll bar, and its range then (0 .. count - perPage).
bool ListNeedsScrollBar(int32_t count, int32_t perPage, int32_t& rangeMax);

// Row height from the font list's smallest size m: a character height (m < 1) draws in
// 5 - m pixels, a cell height in m.
int32_t ListLineHeight(int32_t smallestFontSize);
// With a highlight image, rows are at least the image's height.
int32_t ListRowHeight(int32_t proposed, int32_t lineHeight, bool hasHighlight,
                      int32_t highlightHeight);

// Rows shown: min(perPage, count - top), not below 0.
int32_t ListRowsShown(int32_t top, int32_t count, int32_t perPage);
