#pragma once

#include <cstddef>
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

// Bounds of one formatting. The text comes from the update server, so a hostile one must not
// make the launcher freeze or run out of memory: only the first kMaxTermsTextBytes are read,
// lists nest at most kMaxTermsListDepth deep, and at most kMaxTermsLines lines holding
// kMaxTermsChars characters in all are produced. A text past a bound is shown up to it.
const size_t kMaxTermsTextBytes = 1024 * 1024;
const int32_t kMaxTermsListDepth = 16;
const int32_t kMaxTermsLines = 20000;
const int64_t kMaxTermsChars = 1000000;

// Why a formatting stopped before the end of its text.
enum class TermsCut { None, TextTooLong, ListsTooDeep, OutputTooLong };

// The launcher log's line for a cut text ("Terms text cut: ...").
std::u16string TermsCutText(TermsCut cut);

// The longest start of text of at most maxBytes bytes that ends on a whole UTF-8 character.
size_t Utf8CutLength(const std::string& text, size_t maxBytes);

// Word-wraps a terms or message text (UTF-8, a small subset of HTML) to width characters per
// line and hands each line to the sink. With a log, each line is also written to it as a
// complete line. Returns why the text was cut, TermsCut::None when all of it was formatted.
TermsCut FormatHtmlToLines(ITermsLineSink& sink, const std::string& text, int32_t width,
                           CLogImplW* log);
