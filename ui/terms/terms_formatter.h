#pragma once

#include <cstdint>
#include <string>

class CLogImplW;

// Receives the display lines of a formatted text, in order, at positions 0, 1, 2, ...
// The list box inserts them as list items; tests collect them.
class ITermsLineSink {
public:
    virtual ~ITermsLineSink() = default;
    virtual void InsertLine(int32_t position, const std::u16string& line) = 0;
};

// The marker of an unordered list item: a bullet and a space.
extern const char16_t kTermsBullet[];

// Word-wraps a terms or message text (UTF-8, a small subset of HTML) to width characters per
// line and hands each line to the sink. With a log, each line is also written to it as a
// complete line.
void FormatHtmlToLines(ITermsLineSink& sink, const std::string& text, int32_t width,
                       CLogImplW* log);
