/*
 * Reads the font attributes of a skin element into a FontListSpec. Each attribute is looked up
 * separately on the element and then on the fallback, so one spec can mix values from both. Names
 * and sizes are bar-separated lists split by SplitFontList, and each size goes through
 * FontSizeValue.
 */
#include "ui/images/font_list_spec.h"

#include "foundation/xml_query.h"

#include <tinyxml2.h>

#include <cctype>
#include <climits>

namespace {

// The element that holds the attribute: element itself, else the fallback, else null.
const tinyxml2::XMLElement* Holder(const tinyxml2::XMLElement* element,
                                   const tinyxml2::XMLElement* fallback, const char* name)
{
    // Presence decides, not content: an empty attribute on element still hides the one on
    // fallback.
    if (element->FindAttribute(name) != nullptr)
        return element;
    if (fallback != nullptr && fallback->FindAttribute(name) != nullptr)
        return fallback;
    return nullptr;
}

const char* TextOf(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* fallback,
                   const char* name)
{
    const tinyxml2::XMLElement* holder = Holder(element, fallback, name);
    return holder != nullptr ? holder->Attribute(name) : nullptr;
}

} // namespace

std::vector<std::string> SplitFontList(const std::string& text)
{
    std::vector<std::string> parts;
    if (text.empty())
        return parts;
    size_t start = 0;
    for (;;) {
        const size_t bar = text.find('|', start);
        parts.push_back(
            text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        // The piece after the last bar is added before leaving, so "A||B" gives "A", "", "B" and
        // "A|" gives "A", "".
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return parts;
}

int FontSizeValue(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Stopping at INT_MAX + 1 keeps long digit strings from overflowing, yet leaves 2147483648
        // intact so that its negative is exactly INT_MIN.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    if (value < INT_MIN)
        value = INT_MIN;
    return static_cast<int>(value);
}

bool ReadFontListSpec(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* fallback,
                      FontListSpec& spec)
{
    if (element == nullptr)
        return false;
    // Filled locally and moved out at the end, so spec is untouched when the result is false.
    FontListSpec out;
    const char* names = TextOf(element, fallback, "fontName");
    const char* sizes = TextOf(element, fallback, "fontSize");
    if (names != nullptr)
        out.faceNames = SplitFontList(names);
    if (sizes != nullptr) {
        for (const std::string& size : SplitFontList(sizes)) {
            const int value = FontSizeValue(size);
            out.sizes.push_back(value);
            // Sizes compare as signed numbers: "-12|-16" gives -16, while "120" alone leaves the
            // initial 100.
            if (value < out.smallestSize)
                out.smallestSize = value;
        }
    }
    if (const tinyxml2::XMLElement* holder = Holder(element, fallback, "fontBold"))
        XmlQueryInt(holder, "fontBold", out.weight);
    if (const tinyxml2::XMLElement* holder = Holder(element, fallback, "fontItalic"))
        XmlQueryBool(holder, "fontItalic", out.italic);
    if (const tinyxml2::XMLElement* holder = Holder(element, fallback, "fontUnderline"))
        XmlQueryBool(holder, "fontUnderline", out.underline);
    if (const char* upCase = TextOf(element, fallback, "fontUpCase")) {
        const std::string mode = upCase;
        // The match is exact, so "Upper" or any other text means no case change.
        out.caseMode =
            mode == "upper" ? kFontCaseUpper : (mode == "lower" ? kFontCaseLower : kFontCaseNone);
    }
    // HeightOf falls back to sizes[0] and relies on this check. A size such as "abc" still passes,
    // as it reads as 0.
    if (out.faceNames.empty() || out.sizes.empty())
        return false;
    spec = std::move(out);
    return true;
}
