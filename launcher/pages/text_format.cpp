/*
 * Turns a format text and a list of typed arguments into one UTF-16 text. FormatText walks the
 * format once, copies plain characters and hands each single "%" to ParseConversion, which fills a
 * Conversion. The argument's kind is tested before the argument is used up, then a body is built
 * from text, float or integer, and Pad brings it to the width. ReadNumber bounds width and
 * precision, which keeps the padding and the digit buffers small. Nothing is kept between calls.
 */
#include "launcher/pages/text_format.h"

#include <cmath>
#include <cstdio>
#include <limits>

FormatArg FormatArg::Integer(int64_t value)
{
    FormatArg arg;
    arg.kind = FormatArgKind::Integer;
    arg.integer = value;
    return arg;
}

FormatArg FormatArg::Float(double value)
{
    FormatArg arg;
    arg.kind = FormatArgKind::Float;
    arg.number = value;
    return arg;
}

FormatArg FormatArg::Text(const std::u16string& value)
{
    FormatArg arg;
    arg.kind = FormatArgKind::Text;
    arg.text = value;
    return arg;
}

namespace {

// One parsed conversion. A precision of -1 means that none was written, which differs from a
// written 0; a width of 0 means no padding.
struct Conversion {
    bool leftAlign = false;
    bool zeroPad = false;
    int32_t width = 0;
    int32_t precision = -1;
    char16_t letter = 0;
};

bool IsDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Reads a decimal field; false when it is longer than kMaxFormatField allows.
bool ReadNumber(const std::u16string& format, size_t& pos, int32_t& value)
{
    // An empty field counts as 0 and succeeds, so "%.f" gets precision 0 instead of the default of
    // 6.
    value = 0;
    while (pos < format.size() && IsDigit(format[pos])) {
        value = value * 10 + (format[pos] - u'0');
        // Tested after every digit, so value cannot pass 256 * 10 + 9 = 2569 and the int32_t does
        // not overflow, however long the digit run is.
        if (value > kMaxFormatField)
            return false;
        ++pos;
    }
    return true;
}

// Parses the conversion after the "%" at start; end is set just past it.
bool ParseConversion(const std::u16string& format, size_t start, Conversion& conversion,
                     size_t& end)
{
    size_t pos = start + 1;
    // Flags may come in any order and repeat. A zero here is a flag and not part of the width:
    // "%05d" gives zeroPad and width 5.
    for (; pos < format.size(); ++pos) {
        if (format[pos] == u'-')
            conversion.leftAlign = true;
        else if (format[pos] == u'0')
            conversion.zeroPad = true;
        else
            break;
    }
    if (!ReadNumber(format, pos, conversion.width))
        return false;
    if (pos < format.size() && format[pos] == u'.') {
        ++pos;
        if (!ReadNumber(format, pos, conversion.precision))
            return false;
    }
    // The length prefix is skipped because the argument carries its own type. After one "h" the
    // letter must follow, so "%hhd" is refused.
    if (pos < format.size() && format[pos] == u'h') {
        ++pos;
    } else if (pos < format.size() && format[pos] == u'l') {
        ++pos;
        if (pos < format.size() && format[pos] == u'l')
            ++pos;
    }
    if (pos >= format.size())
        return false;
    switch (format[pos]) {
    case u'S': // the other width's string in the C library's wide printf: text all the same
        conversion.letter = u's';
        end = pos + 1;
        return true;
    case u's':
    case u'd':
    case u'i':
    case u'u':
    case u'f':
        conversion.letter = format[pos];
        end = pos + 1;
        return true;
    default:
        return false;
    }
}

// Makes one UTF-16 unit of each char without decoding, which is enough for the number texts from
// snprintf that are passed here.
std::u16string Widen(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

int64_t ToInteger(const FormatArg& arg)
{
    if (arg.kind == FormatArgKind::Integer)
        return arg.integer;
    // A text argument does not get this far, as Accepts has refused it; what is left is a float.
    // NaN has no integer value, and casting it would be undefined.
    if (std::isnan(arg.number))
        return 0;
    // A little below 2^63 (about 9.22e18). Casting a double outside the int64_t range is
    // undefined, so values from this limit on saturate.
    const double limit = 9.2e18;
    if (arg.number >= limit)
        return std::numeric_limits<int64_t>::max();
    if (arg.number <= -limit)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(arg.number);
}

std::string IntegerDigits(const Conversion& conversion, const FormatArg& arg)
{
    int64_t value = ToInteger(arg);
    char buffer[32];
    // For example, -1 becomes 4294967295, while -5000000000 does not fit 32 bits and keeps its
    // 64-bit pattern.
    if (conversion.letter == u'u') {
        // As printf shows an int passed for %u: the 32-bit pattern of a negative value.
        uint64_t bits = value >= 0 ? static_cast<uint64_t>(value)
                        : value >= std::numeric_limits<int32_t>::min()
                            ? static_cast<uint32_t>(value)
                            : static_cast<uint64_t>(value);
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(bits));
    } else {
        std::snprintf(buffer, sizeof(buffer), "%lld", static_cast<long long>(value));
    }
    std::string digits = buffer;
    // For integers the precision is the least number of digits, with the sign not counted: "%.4d"
    // with -42 gives "-0042".
    if (conversion.precision >= 0) {
        bool negative = !digits.empty() && digits[0] == '-';
        std::string bare = negative ? digits.substr(1) : digits;
        // As in printf, a zero with precision 0 prints no digits at all.
        if (conversion.precision == 0 && bare == "0")
            bare.clear();
        if (static_cast<int32_t>(bare.size()) < conversion.precision)
            bare.insert(0, conversion.precision - bare.size(), '0');
        digits = negative ? "-" + bare : bare;
    }
    return digits;
}

std::string FloatDigits(const Conversion& conversion, const FormatArg& arg)
{
    double value = arg.kind == FormatArgKind::Float ? arg.number : static_cast<double>(arg.integer);
    int precision = conversion.precision >= 0 ? conversion.precision : 6;
    // The first call only measures. A fixed buffer would be a risk: the largest double has 309
    // digits before the point, and the precision can add 256 more.
    int length = std::snprintf(nullptr, 0, "%.*f", precision, value);
    if (length <= 0)
        return std::string();
    // One char more than the text, for the NUL that snprintf writes; the resize below drops it
    // again.
    std::string digits(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(&digits[0], digits.size(), "%.*f", precision, value);
    digits.resize(static_cast<size_t>(length));
    return digits;
}

// Integers and floats are interchangeable for the number letters, since IntegerDigits and
// FloatDigits convert either kind. Text and numbers do not mix.
bool Accepts(char16_t letter, FormatArgKind kind)
{
    if (letter == u's')
        return kind == FormatArgKind::Text;
    return kind != FormatArgKind::Text;
}

// The width is a minimum, so a longer body is added uncut. Left alignment wins over zero padding,
// because zeros at the end would change the number.
void Pad(std::u16string& out, const std::u16string& body, const Conversion& conversion)
{
    size_t width = static_cast<size_t>(conversion.width);
    if (body.size() >= width) {
        out += body;
        return;
    }
    size_t fill = width - body.size();
    if (conversion.leftAlign) {
        out += body;
        out.append(fill, u' ');
    } else if (conversion.zeroPad && conversion.letter != u's') {
        // Zeros go between the sign and the digits: -42 in "%06d" has a fill of 3 and becomes
        // "-00042".
        size_t sign = !body.empty() && body[0] == u'-' ? 1 : 0;
        out += body.substr(0, sign);
        out.append(fill, u'0');
        out += body.substr(sign);
    } else {
        out.append(fill, u' ');
        out += body;
    }
}

} // namespace

std::u16string FormatText(const std::u16string& format, const std::vector<FormatArg>& args)
{
    std::u16string out;
    size_t next = 0;
    size_t pos = 0;
    while (pos < format.size()) {
        char16_t c = format[pos];
        if (c != u'%') {
            out.push_back(c);
            ++pos;
            continue;
        }
        // Handled ahead of ParseConversion, since "%%" takes no argument: "%3d%%" with 7 gives "
        // 7%".
        if (pos + 1 < format.size() && format[pos + 1] == u'%') {
            out.push_back(u'%');
            pos += 2;
            continue;
        }
        Conversion conversion;
        size_t end = 0;
        // The order of the tests matters: args[next] may be read only once next is known to be in
        // range, and letter is set only when parsing succeeded.
        if (!ParseConversion(format, pos, conversion, end) || next >= args.size() ||
            !Accepts(conversion.letter, args[next].kind)) {
            // Copied as written; scanning goes on after the "%".
            out.push_back(u'%');
            ++pos;
            continue;
        }
        const FormatArg& arg = args[next++];
        std::u16string body;
        if (conversion.letter == u's') {
            body = arg.text;
            // For text the precision is an upper limit, counted in UTF-16 units and not in
            // characters.
            if (conversion.precision >= 0 &&
                body.size() > static_cast<size_t>(conversion.precision)) {
                body.resize(static_cast<size_t>(conversion.precision));
                // Never half a surrogate pair.
                if (!body.empty() && body.back() >= 0xD800 && body.back() <= 0xDBFF)
                    body.pop_back();
            }
        } else if (conversion.letter == u'f') {
            body = Widen(FloatDigits(conversion, arg));
        } else {
            body = Widen(IntegerDigits(conversion, arg));
        }
        Pad(out, body, conversion);
        pos = end;
    }
    return out;
}
