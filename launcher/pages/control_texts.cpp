#include "launcher/pages/control_texts.h"

#include <cstring>

#include "launcher/pages/text_format.h"

TextPart TextPart::LangString(int32_t number)
{
    TextPart part;
    part.value = number;
    part.kind = tpkLangString;
    return part;
}

TextPart TextPart::Number(int32_t value)
{
    TextPart part;
    part.value = value;
    part.kind = tpkInteger;
    return part;
}

TextPart TextPart::Float(float value)
{
    static_assert(sizeof(float) == sizeof(int32_t), "a float fits the value");
    TextPart part;
    std::memcpy(&part.value, &value, sizeof(value));
    part.kind = tpkFloat;
    return part;
}

TextPart TextPart::Literal(const std::u16string& text)
{
    TextPart part;
    part.text = text;
    part.kind = tpkLiteral;
    return part;
}

namespace {

FormatArg ArgumentOf(const TextPart& part)
{
    if (part.kind == tpkFloat) {
        float value = 0;
        std::memcpy(&value, &part.value, sizeof(value));
        return FormatArg::Float(value);
    }
    if (part.kind == tpkLiteral)
        return FormatArg::Text(part.text);
    return FormatArg::Integer(part.value);
}

} // namespace

bool RenderTextParts(const std::vector<TextPart>& parts, const LangLookup& lang,
                     std::u16string& text)
{
    text.clear();
    if (parts.empty())
        return true;
    if (parts.size() > 3)
        return false;
    std::u16string format;
    if (parts[0].kind == tpkLangString)
        format = lang ? lang(parts[0].value) : std::u16string();
    else if (parts[0].kind == tpkLiteral)
        format = parts[0].text;
    else
        return false;
    if (parts.size() == 1) {
        text = format;
        return true;
    }
    std::vector<FormatArg> args;
    for (size_t i = 1; i < parts.size(); ++i)
        args.push_back(ArgumentOf(parts[i]));
    text = FormatText(format, args);
    return true;
}
