#pragma once

#include <string>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// Case mode of a control's text, from fontUpCase.
const int kFontCaseNone = 0;
const int kFontCaseUpper = 1;
const int kFontCaseLower = 2;

// The font attributes of a skin element: one font per face name, in order.
struct FontListSpec {
    std::vector<std::string> faceNames; // bytes in the ANSI code page
    std::vector<int> sizes; // lfHeight values
    int weight = 0;
    bool italic = false;
    bool underline = false;
    int caseMode = kFontCaseNone;
    int smallestSize = 100; // the minimum of 100 and every size

    // lfHeight of font i: the i-th size, or the first when there are fewer sizes than names.
    int HeightOf(size_t index) const { return index < sizes.size() ? sizes[index] : sizes[0]; }
};

// Reads fontName, fontSize, fontBold, fontItalic, fontUnderline and fontUpCase; each attribute
// missing on element is read from fallback when one is given. False for a null element or when
// the name or size list is empty.
bool ReadFontListSpec(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* fallback,
                      FontListSpec& spec);

// Splits at "|"; an empty text gives an empty list, empty pieces between bars are kept.
std::vector<std::string> SplitFontList(const std::string& text);

// The C library's decimal reading: leading blanks, an optional sign, the leading digits (0 when
// there are none), clamped to the int range.
int FontSizeValue(const std::string& text);
