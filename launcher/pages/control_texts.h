#pragma once

// Control texts made of parts: a language string or literal used as the format, and up to two
// arguments. The lists are kept per control and rendered again whenever the language changes.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

enum TextPartKind : int32_t {
    tpkLangString = 0, // value is the number of a language string
    tpkFloat = 1, // value holds the bits of a 32-bit float
    tpkInteger = 2, // value itself
    tpkLiteral = 3, // text
};

struct TextPart {
    int32_t value = 0;
    std::u16string text;
    int32_t kind = tpkLiteral;

    static TextPart LangString(int32_t number);
    static TextPart Number(int32_t value);
    static TextPart Float(float value);
    static TextPart Literal(const std::u16string& text);
};

using LangLookup = std::function<std::u16string(int32_t number)>;

// The text of one list. False when the control's text is to stay as it is: the first part is
// a number, or the list holds more than three parts. An empty list renders as an empty text.
bool RenderTextParts(const std::vector<TextPart>& parts, const LangLookup& lang,
                     std::u16string& text);

using ControlTextMap = std::map<int32_t, std::vector<TextPart>>;
