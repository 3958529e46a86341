/*
 * Creates the GDI fonts a skin element describes. LoadFontList parses the element into a
 * FontListSpec, then makes one font per face name from the LOGFONTW that MakeSkinLogFont builds.
 */
#include "ui/images/font_list_win.h"

#include "ui/images/skin_load_profile.h"

#include "foundation/text_convert_win.h"

#include <cwchar>

LOGFONTW MakeSkinLogFont(const FontListSpec& spec, size_t index)
{
    LOGFONTW font = {};
    // With three names and sizes "-12|-16", the third font gets -12.
    font.lfHeight = spec.HeightOf(index);
    font.lfWeight = spec.weight;
    font.lfItalic = spec.italic ? 1 : 0;
    font.lfUnderline = spec.underline ? 1 : 0;
    font.lfCharSet = ANSI_CHARSET;
    font.lfQuality = ANTIALIASED_QUALITY;
    const std::wstring face = AnsiToWide(spec.faceNames[index]);
    // LF_FACESIZE counts the terminator, so a 40-character name keeps its first 31 characters.
    const size_t length = face.size() < LF_FACESIZE - 1 ? face.size() : LF_FACESIZE - 1;
    std::wmemcpy(font.lfFaceName, face.data(), length);
    font.lfFaceName[length] = L'\0';
    return font;
}

bool LoadFontList(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* fallback,
                  std::vector<HFONT>& fonts, int* caseMode, int* smallestSize)
{
    SkinLoadStage stage(&SkinLoadProfile::fonts);
    FontListSpec spec;
    if (!ReadFontListSpec(element, fallback, spec))
        return false;
    for (size_t i = 0; i < spec.faceNames.size(); ++i) {
        const LOGFONTW logFont = MakeSkinLogFont(spec, i);
        HFONT font = CreateFontIndirectW(&logFont);
        if (font == nullptr)
            return false;
        fonts.push_back(font);
    }
    // Reached only after every font was made, so a failure leaves both outputs unchanged.
    if (caseMode != nullptr)
        *caseMode = spec.caseMode;
    if (smallestSize != nullptr)
        *smallestSize = spec.smallestSize;
    return true;
}
