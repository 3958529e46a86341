#pragma once

#include <cstddef>
#include <cstdint>

// The font slot of the current UI language: the position in every font description's face list
// that texts use. Written when a language is selected (negative values stored as 0); UI thread.
extern int32_t g_fontSlot;

// The entry a font set of count fonts uses for index: index < 0 means g_fontSlot; a slot at or
// beyond the count means entry 0. -1 for an empty set.
int32_t FontSetEntry(int32_t index, size_t count);
