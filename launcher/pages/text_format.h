#pragma once

// The one printf-style formatter for texts that come from language files. A translator's text is
// outside input, and the C library's wide printf reads "%s" as a wide string on one platform and
// as a narrow one on another; this formatter knows the kind of every argument instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class FormatArgKind { Integer, Float, Text };

struct FormatArg {
    FormatArgKind kind = FormatArgKind::Integer;
    int64_t integer = 0;
    double number = 0.0;
    std::u16string text;

    static FormatArg Integer(int64_t value);
    static FormatArg Float(double value);
    static FormatArg Text(const std::u16string& value);
};

// Renders format with the arguments in order. Understood: %s (and %S), %d, %i, %u, %f, "%%", with the
// flags "-" and "0", a width and a ".precision" (each at most kMaxFormatField), and an "l", "ll"
// or "h" before the letter, which changes nothing. %d, %i and %u take an integer or a float
// (cut towards zero); %f takes a float or an integer; %s takes text only. A conversion that is
// not understood, whose argument is missing or of a kind it does not take is copied as written
// and uses up no argument, so a wrong language string shows its fault instead of crashing.
std::u16string FormatText(const std::u16string& format, const std::vector<FormatArg>& args);

const int32_t kMaxFormatField = 256;
