/*
 * Tests FormatText, which works like printf but takes its arguments as tagged values, so a
 * conversion can be checked against the kind of argument it meets. A conversion that fits is
 * carried out; one that does not is copied to the output as it stands. The last two tests only
 * bound the length of the result, for the widest fields and for random formats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "foundation/utf_text.h"
#include "launcher/pages/text_format.h"

namespace {

FormatArg I(int64_t v)
{
    return FormatArg::Integer(v);
}
FormatArg F(double v)
{
    return FormatArg::Float(v);
}
FormatArg T(const char16_t* v)
{
    return FormatArg::Text(v);
}

} // namespace

// Some rows differ from plain printf: %u shows -1 as 32 bits but does not cut 5000000000, and %d
// takes a Float, dropping the fraction, with NaN as 0 and 1e300 held at the int64_t maximum. Text
// precision counts UTF-16 units, and a pair that does not fit is left out whole.
TEST(TextFormat, Conversions)
{
    struct Case {
        const char16_t* format;
        std::vector<FormatArg> args;
        const char16_t* expected;
    } cases[] = {
        {u"plain", {}, u"plain"},
        {u"%d files", {I(12)}, u"12 files"},
        {u"%i|%d", {I(-5), I(0)}, u"-5|0"},
        {u"%u", {I(-1)}, u"4294967295"},
        {u"%u", {I(5000000000LL)}, u"5000000000"},
        {u"%d", {I(-9000000000LL)}, u"-9000000000"},
        {u"%ld %lld %hd %lu", {I(1), I(2), I(3), I(4)}, u"1 2 3 4"},
        {u"%5d|%-5d|%05d|%05d", {I(42), I(42), I(42), I(-42)}, u"   42|42   |00042|-0042"},
        {u"%.3d", {I(7)}, u"007"},
        {u"%f", {F(1.5)}, u"1.500000"},
        {u"%.0f", {F(2.4)}, u"2"},
        {u"%.2f%%", {F(99.999)}, u"100.00%"},
        {u"%6.1f", {F(3.14159)}, u"   3.1"},
        {u"%.1f MB", {I(3)}, u"3.0 MB"},
        {u"%d", {F(3.9)}, u"3"},
        {u"%d", {F(-3.9)}, u"-3"},
        {u"%d", {F(NAN)}, u"0"},
        {u"%d", {F(1e300)}, u"9223372036854775807"},
        {u"%s and %s", {T(u"Kel"), T(u"Vash")}, u"Kel and Vash"},
        {u"%ls|%S", {T(u"a"), T(u"b")}, u"a|b"},
        {u"[%-4s][%4s]", {T(u"ab"), T(u"ab")}, u"[ab  ][  ab]"},
        {u"%.2s", {T(u"Grüße")}, u"Gr"},
        {u"%.1s", {T(u"\U0001F600x")}, u""},
        {u"%s", {T(u"100%d")}, u"100%d"},
        {u"100%%", {}, u"100%"},
        {u"%%d", {I(1)}, u"%d"},
        {u"Grüße %d", {I(1)}, u"Grüße 1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << Utf16ToUtf8(c.format);
}

// Language strings written for other arguments, or written to attack: each shows as text.
TEST(TextFormat, HostileFormatsAreCopiedAsWritten)
{
    // A refused conversion uses up no argument: with 5 and 6, "%s %d" keeps "%s" and %d still
    // takes the 5. In the last row the format is a plain pointer, so it ends at the zero character
    // and only "%" is left.
    struct Case {
        const char16_t* format;
        std::vector<FormatArg> args;
        const char16_t* expected;
    } cases[] = {
        {u"%s", {I(5)}, u"%s"},
        {u"%s %d", {I(5), I(6)}, u"%s 5"},
        {u"%d", {T(u"x")}, u"%d"},
        {u"%f", {T(u"x")}, u"%f"},
        {u"%d %d %d", {I(1)}, u"1 %d %d"},
        {u"%s%s%s%s%s%s%s%s", {}, u"%s%s%s%s%s%s%s%s"},
        {u"%n", {I(1)}, u"%n"},
        {u"%hn%ln", {I(1)}, u"%hn%ln"},
        {u"%p %x %c %e %g", {I(1)}, u"%p %x %c %e %g"},
        {u"%*d", {I(5), I(6)}, u"%*d"},
        {u"%1$s", {T(u"a")}, u"%1$s"},
        {u"%", {I(1)}, u"%"},
        {u"abc%", {}, u"abc%"},
        {u"%l", {I(1)}, u"%l"},
        {u"%lll d", {I(1)}, u"%lll d"},
        {u"%99999999999999999999d", {I(1)}, u"%99999999999999999999d"},
        {u"%257d", {I(1)}, u"%257d"},
        {u"%.257f", {F(1)}, u"%.257f"},
        {u"%+d %#x % d", {I(1)}, u"%+d %#x % d"},
        {u"%\u0000d", {I(1)}, u"%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatText(c.format, c.args), c.expected) << Utf16ToUtf8(c.format);
}

TEST(TextFormat, WidestFieldsStayBounded)
{
    // In full, -1e308 takes a sign, 309 digits, a point and 256 decimals, 567 units; with two
    // fields of 256 and two bars that makes 1081.
    std::u16string text = FormatText(u"%256.256f|%256s|%-256d", {F(-1e308), T(u"x"), I(1)});
    EXPECT_LT(text.size(), 2000u);
    EXPECT_EQ(text.substr(0, 1), u"-");
    EXPECT_NE(text.find(u'|'), std::u16string::npos);
}

// Random formats from a small alphabet rich in conversions: never a crash (the sanitizers of
// the native build watch), output bounded by the input.
TEST(TextFormat, RandomFormatsStayBounded)
{
    const char16_t alphabet[] = u"%%%.-0123456789sdiufnlhx* é";
    // The fixed seed gives the same formats in each run, so a failing round can be repeated.
    std::mt19937 random(1234);
    // Awkward values on purpose: INT64_MIN has no positive counterpart in int64_t, and 1e308 has
    // 309 digits before the point.
    std::vector<FormatArg> args = {I(-1), F(1e308), T(u"text"), F(-0.0), I(INT64_MIN)};
    for (int round = 0; round < 20000; ++round) {
        std::u16string format;
        size_t length = random() % 24;
        // The index leaves out the last array element, the literal's closing zero.
        for (size_t i = 0; i < length; ++i)
            format.push_back(alphabet[random() % (sizeof(alphabet) / sizeof(char16_t) - 1)]);
        std::u16string text = FormatText(format, args);
        // Five arguments can fill five fields at most; 330 leaves room for the digits, sign and
        // point of 1e308 beside its decimals.
        EXPECT_LE(text.size(), format.size() * 2 + 5 * (kMaxFormatField + 330) + 16) << round;
    }
}
