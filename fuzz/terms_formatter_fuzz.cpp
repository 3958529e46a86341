// The terms lexer and formatter over arbitrary text; the first byte picks the line width.
// scripts/fuzz.sh gives it the lexer's keywords as a dictionary (terms_formatter.dict).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/terms/html_lexer.h"
#include "ui/terms/terms_formatter.h"

namespace {

class CountingSink : public ITermsLineSink {
public:
    void InsertLine(int32_t position, const std::u16string& line) override
    {
        if (position != next++)
            __builtin_trap();
        total += line.size();
        // However hostile the text, the output stays within the formatter's bounds.
        if (next > kMaxTermsLines || static_cast<int64_t>(total) > kMaxTermsChars)
            __builtin_trap();
    }
    int32_t next = 0;
    size_t total = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int32_t width = static_cast<int8_t>(data[0]);
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CountingSink sink;
    FormatHtmlToLines(sink, text, width, nullptr);

    HtmlLexer lexer(text);
    HtmlToken token;
    for (size_t i = 0; i <= text.size() + 1; ++i) {
        lexer.NextToken(token);
        lexer.TokenText(token);
        lexer.TokenInt(token);
        if (token.kind == htkEnd)
            break;
    }
    return 0;
}
