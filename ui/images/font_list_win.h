#pragma once

#include "ui/images/font_list_spec.h"

#include <windows.h>

#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// The LOGFONTW of one font of a list: the given height, the list's weight, italic and
// underline, ANSI_CHARSET, ANTIALIASED_QUALITY, the face name converted from the ANSI code page
// and cut to 31 characters.
LOGFONTW MakeSkinLogFont(const FontListSpec& spec, size_t index);

// Reads a font element (attributes missing on it taken from fallback when given) and appends
// one font per face name to fonts (a font set's entries). False for a null element, an empty
// name or size list, or a font that cannot be made (fonts made before it stay appended). The
// outputs asked for are written only on success: caseMode from fontUpCase, smallestSize the
// minimum of 100 and every size.
bool LoadFontList(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* fallback,
                  std::vector<HFONT>& fonts, int* caseMode, int* smallestSize);
