/*
 * Runs HTML snippets through the lexer and the formatter and compares the tokens, lines and cut
 * reasons that come out. The formatter hands its finished lines to a sink: one sink keeps them for
 * exact comparison, the other counts them so that huge inputs need little memory. Both check that
 * positions start at 0 and rise without gaps. The lexer tests pull single tokens directly and pin
 * down matching rules on which the line tables depend. The last tests cover the bounds on depth,
 * size and output.
 */
#include "ui/terms/html_lexer.h"
#include "ui/terms/terms_formatter.h"

#include "foundation/log_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CollectingSink : public ITermsLineSink {
public:
    void InsertLine(int32_t position, const std::u16string& line) override
    {
        // The position has to equal the number of lines received so far, so a formatter that skips
        // or repeats a position fails here, even where the texts are right.
        EXPECT_EQ(position, static_cast<int32_t>(lines.size()));
        lines.push_back(line);
    }
    std::vector<std::u16string> lines;
};

// Runs without a log and drops the returned cut reason; tests that need either one call
// FormatHtmlToLines themselves.
std::vector<std::u16string> Format(const std::string& html, int32_t width)
{
    CollectingSink sink;
    FormatHtmlToLines(sink, html, width, nullptr);
    return sink.lines;
}

// A std::u16string, so that the tables can join it to literals with +, which two plain literals do
// not allow.
const std::u16string kBullet = kTermsBullet;

// Builds the failure text. The brackets make empty lines and trailing spaces visible: "ab " and
// "cd" become [ab ][cd].
std::string Describe(const std::vector<std::u16string>& lines)
{
    std::string out;
    for (const std::u16string& line : lines) {
        out += "[";
        // The bullet does not fit into a char and is shown as a star. Other characters keep their
        // low byte, which is enough for the ASCII texts used here.
        for (char16_t c : line)
            out += c == 0x2022 ? std::string("*") : std::string(1, static_cast<char>(c));
        out += "]";
    }
    return out;
}

} // namespace

TEST(TermsFormatter, HtmlWidthToLinesTable)
{
    struct Case {
        const char* name;
        const char* html;
        int32_t width;
        std::vector<std::u16string> lines;
    };
    // A piece stays on the line while the total is strictly below the width. With width 10, "abcd
    // efgh" has 9 characters; the next space would make 10, so it wraps and is then dropped at the
    // start of the new line. In "abcd efghi" the space still fits at 5 and the word would make 10,
    // so the first line keeps its trailing space.
    const Case cases[] = {
        {"two words fit strictly below the width, the third wraps",
         "abcd efgh ijkl",
         10,
         {u"abcd efgh", u"ijkl"}},
        {"exactly the width wraps", "abcd efghi", 10, {u"abcd ", u"efghi"}},
        {"a word longer than the width stands alone",
         "ab abcdefghijkl cd",
         5,
         {u"ab ", u"abcdefghijkl", u"cd"}},
        {"space at the start of a line is dropped", "abc<br> def", 20, {u"abc", u"def"}},
        {"spaces only insert nothing", "     ", 20, {}},
        {"a paragraph tag inserts the current line even when empty",
         "<p>text</p>",
         20,
         {u"", u"text"}},
        {"paragraph attributes are skipped", "one<p class=\"x\">two", 20, {u"one", u"two"}},
        {"unordered list",
         "<ul><li>one</li><li>two</li></ul>",
         20,
         {u"  " + kBullet + u"one", u"", u"  " + kBullet + u"two", u""}},
        {"ordered list with a quoted start",
         "<ol start=\"3\"><li>a</li><li>b</li></ol>",
         20,
         {u"  3. a", u"", u"  4. b", u""}},
        {"ordered list with value= on an item",
         "<ol><li value=\"7\">a</li><li>b</li></ol>",
         20,
         {u"  7. a", u"", u"  8. b", u""}},
        {"nested list: four spaces, no empty lines between",
         "<ul><li>a<ul><li>b</li><li>c</li></ul></li></ul>",
         20,
         {u"  " + kBullet + u"a", u"    " + kBullet + u"b", u"    " + kBullet + u"c", u""}},
        {"list-style none has no bullet",
         "<ul style=\"list-style: none;\"><li>x</li></ul>",
         20,
         {u"  x", u""}},
        {"circle and square draw the default bullet",
         "<ul type=\"circle\"><li>x</li></ul>",
         20,
         {u"  " + kBullet + u"x", u""}},
        {"heading then an empty line", "<h1>Title</h1>body", 20, {u"Title", u"", u"body"}},
        {"entities", "a &lt;b&gt; &quot;c&quot; &amp;", 40, {u"a <b> \"c\" &amp;"}},
        {"comments are invisible", "a<!-- hidden -->b", 20, {u"ab"}},
        {"an unclosed comment shows the rest", "a <!-- open", 20, {u"a  open"}},
        {"item tag outside a list leaves its >", "<li>x", 20, {u">x"}},
        {"unknown tags are dropped", "<b>bold</b> text", 20, {u"bold text"}},
        {"quoted text keeps its quotes and does not break",
         "say \"a b c\" now",
         8,
         {u"say ", u"\"a b c\"", u"now"}},
        {"new line ends a line with text", "one\ntwo\n\nthree", 20, {u"one", u"two", u"three"}},
        {"center adds three spaces", "<center>mid", 20, {u"   mid"}},
        {"unknown tag cut by the end stops", "keep<b more", 20, {u"keep"}},
        {"ordered list attributes cut by the end stop", "x<ol start=", 20, {u"x"}},
        {"keywords match inside words", "restart=1", 20, {u"restart=1"}},
    };
    for (const Case& c : cases) {
        // The name appears in the failure output, as the cases share one loop and the lines alone
        // would not tell which one failed.
        SCOPED_TRACE(c.name);
        const std::vector<std::u16string> lines = Format(c.html, c.width);
        EXPECT_EQ(lines, c.lines) << Describe(lines);
    }
}

TEST(TermsFormatter, BulletIsU2022AndASpace)
{
    // The table above builds its expected lines from the same constant and would follow a change
    // to it, so the two characters are checked here by value.
    ASSERT_EQ(kBullet.size(), 2u);
    EXPECT_EQ(kBullet[0], char16_t(0x2022));
    EXPECT_EQ(kBullet[1], u' ');
}

namespace {

// A log that keeps its lines in memory. It returns true, so the formatter sees each write succeed.
class MemoryLog : public CLogImplW {
public:
    bool Write(const char16_t* text, bool newline) override
    {
        // The formatter must ask for a line end with each write; otherwise neighbouring lines
        // would run together in a real log.
        EXPECT_TRUE(newline);
        lines.push_back(text);
        return true;
    }
    std::vector<std::u16string> lines;
};

} // namespace

TEST(TermsFormatter, LogLinesMirrorTheInsertedLines)
{
    CollectingSink sink;
    MemoryLog log;
    FormatHtmlToLines(sink, "<h2>Error</h2>disk full", 30, &log);
    // The empty line after the heading counts as a line of its own and must reach the log as well.
    EXPECT_EQ(sink.lines, (std::vector<std::u16string>{u"Error", u"", u"disk full"}));
    EXPECT_EQ(log.lines, sink.lines);
}

TEST(HtmlLexer, TokensOfATag)
{
    HtmlLexer lexer("<ol start=\"3\">x&lt;");
    struct Expected {
        int32_t kind;
        const char* text;
    };
    // The token text of a quoted value leaves out the quotation marks, and an entity is returned
    // as written, not decoded. The end of the input is an ordinary token with empty text and the
    // OK result, so a reader has to look for htkEnd to stop.
    const Expected expected[] = {
        {htkOlOpen, "<ol"}, {htkSpace, " "}, {htkStartAttr, "start="}, {htkQuote, "3"},
        {htkTagClose, ">"}, {htkText, "x"},  {htkEntityLt, "&lt;"},    {htkEnd, ""},
    };
    for (const Expected& e : expected) {
        HtmlToken token;
        EXPECT_EQ(lexer.NextToken(token), HtmlLexer::kResultOk);
        EXPECT_EQ(token.kind, e.kind);
        EXPECT_EQ(lexer.TokenText(token), e.text);
    }
}

TEST(HtmlLexer, UnclosedPairsReportCodeTwo)
{
    for (const char* input : {"\"open quote", "<!-- open comment"}) {
        SCOPED_TRACE(input);
        HtmlLexer lexer(input);
        HtmlToken token;
        EXPECT_EQ(lexer.NextToken(token), HtmlLexer::kResultUnclosed);
        // After an unclosed quote or comment, next stands at the end of the input, although the
        // result is not OK.
        EXPECT_EQ(token.next, static_cast<int32_t>(std::string(input).size()));
    }
    // Closed comments produce no token: one call passes over both of them and returns the text
    // behind.
    HtmlLexer closed("<!-- a --><!-- b -->z");
    HtmlToken token;
    EXPECT_EQ(closed.NextToken(token), HtmlLexer::kResultOk);
    EXPECT_EQ(token.kind, htkText);
    EXPECT_EQ(closed.TokenText(token), "z");
}

TEST(HtmlLexer, LongestKeywordWins)
{
    struct Case {
        const char* input;
        int32_t kind;
        int32_t length;
    };
    // Matching takes the longest registered spelling and does not ask for a word boundary: "<pre>"
    // gives the paragraph token "<p" with length 2. "<BR>" is known but the mixed "<Br>" is not.
    // An unknown tag such as "</b>" gives just its "<", length 1, and its name is left for the
    // following tokens.
    const Case cases[] = {
        {"<br/>", htkLineBreak, 5},
        {"<br>", htkLineBreak, 4},
        {"<BR>", htkLineBreak, 4},
        {"<Br>", htkTagOpen, 1},
        {"</ol>", htkOlClose, 5},
        {"</h3>", htkHeadingEnd, 5},
        {"<h6>", 31, 4},
        {"<pre>", htkParagraph, 2},
        {"/>", htkTagClose, 2},
        {"</b>", htkTagOpen, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        HtmlLexer lexer(c.input);
        HtmlToken token;
        // The result is not checked, as kind and length already tell whether the right keyword was
        // found.
        lexer.NextToken(token);
        EXPECT_EQ(token.kind, c.kind);
        EXPECT_EQ(token.length, c.length);
    }
}

TEST(HtmlLexer, TokenIntAndKeywordRegistration)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // The text has to be a number as a whole, with an optional minus sign. Spaces, a plus sign,
    // trailing letters and values beyond 32 bits give 0, so a caller cannot tell a bad number from
    // a real 0. The lowest value is written as a subtraction because 2147483648 alone does not fit
    // an int.
    const Case cases[] = {
        {"3", 3},
        {"-12", -12},
        {"", 0},
        {"-", 0},
        {"3a", 0},
        {" 3", 0},
        {"+3", 0},
        {"0042", 42},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 0},
        {"99999999999999999999", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HtmlLexer::TokenInt(c.text), c.value);
    }
    // The call is static, so keywords are shared by all lexers, and an accepted entry would also
    // change the tests that run later in this process.
    EXPECT_FALSE(HtmlLexer::AddKeyword("<br>", 99, -1)); // the first registration stays
    HtmlLexer lexer("<br>");
    HtmlToken token;
    lexer.NextToken(token);
    EXPECT_EQ(token.kind, htkLineBreak);
}

namespace {

// Counts what a formatting produces without keeping it, so a text that once produced hundreds
// of millions of characters can be fed in.
class CountingSink : public ITermsLineSink {
public:
    void InsertLine(int32_t position, const std::u16string& line) override
    {
        // The running count doubles as the position expected next.
        EXPECT_EQ(position, lines);
        ++lines;
        chars += static_cast<int64_t>(line.size());
        if (line.size() > longest)
            longest = line.size();
        // Overwritten until it holds something, so it ends up as the first line with text. If it
        // is still empty at the end, no line had any.
        if (first.empty())
            first = line;
        last = line;
    }
    int32_t lines = 0;
    int64_t chars = 0;
    size_t longest = 0;
    std::u16string first;
    std::u16string last;
};

std::string Repeat(const std::string& part, size_t count)
{
    std::string out;
    // Reserves the full size up front, so that the large inputs are built without repeated
    // copying.
    out.reserve(part.size() * count);
    for (size_t i = 0; i < count; ++i)
        out += part;
    return out;
}

} // namespace

// Texts from the update server built to exhaust the launcher: each ends quickly with bounded
// output, shows its start, and says why it was cut.
TEST(TermsFormatter, HostileTextsAreCutAtTheirBounds)
{
    struct Case {
        const char* name;
        std::string html;
        TermsCut cut;
        // The two limits are upper bounds, while the cut reason and the first line with text are
        // compared exactly. A line length of 0 means that the length is not checked.
        int32_t maxLines;
        size_t maxLineLength;
        std::u16string first;
    };
    const std::u16string deepFirst = u"  " + kBullet + u"x";
    // The deepest item allowed is 35 characters long: 2 spaces for each of 16 levels, bullet and
    // space, and the "x". In the byte case, "head" and 149796 comments of 7 bytes fill exactly
    // 1048576 bytes, so "tail" lies wholly behind the bound. In the last case 60000 tags add 3
    // spaces each, which gives the 180000; its input stays below the byte bound and is not cut.
    const Case cases[] = {
        {"20000 nested lists, then 20000 items (indent grew by 2 per level: 800M characters)",
         Repeat("<ul>", 20000) + Repeat("<li>x", 20000), TermsCut::ListsTooDeep, 1, 0, u""},
        {"items at the deepest allowed level stay readable, the next level cuts",
         "<ul><li>x" + Repeat("<ul><li>x", kMaxTermsListDepth - 1) + "<ol>" + Repeat("<li>y", 1000),
         TermsCut::ListsTooDeep, kMaxTermsListDepth,
         static_cast<size_t>(2 * kMaxTermsListDepth) + 3, deepFirst},
        {"a line break flood is cut at the line bound", "top" + Repeat("<br>", 300000),
         TermsCut::OutputTooLong, kMaxTermsLines, 3, u"top"},
        {"a text past the byte bound is read only that far",
         "head" + Repeat("<!---->", kMaxTermsTextBytes / 7) + "tail", TermsCut::TextTooLong, 1, 4,
         u"head"},
        {"centring spaces then spaces and new lines (each one once rescanned the whole line)",
         "a<br>" + Repeat("<center>", 60000) + Repeat(" ", 60000) + Repeat("\n", 60000),
         TermsCut::None, 2, 180000, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSink sink;
        const TermsCut cut = FormatHtmlToLines(sink, c.html, 57, nullptr);
        EXPECT_EQ(cut, c.cut);
        EXPECT_LE(sink.lines, c.maxLines);
        // Holds for each case, including the one that is not cut.
        EXPECT_LE(sink.chars, kMaxTermsChars);
        if (c.maxLineLength > 0) {
            EXPECT_LE(sink.longest, c.maxLineLength);
        }
        EXPECT_EQ(sink.first, c.first);
    }
}

TEST(TermsFormatter, CutTextIsNamedInTheLog)
{
    // No cut gives an empty text. The other texts carry the bounds as written numbers, so this
    // test shows when a bound and its message change.
    EXPECT_EQ(TermsCutText(TermsCut::None), u"");
    EXPECT_EQ(TermsCutText(TermsCut::ListsTooDeep),
              u"Terms text cut: lists nested deeper than 16 levels");
    EXPECT_EQ(TermsCutText(TermsCut::TextTooLong), u"Terms text cut: longer than 1048576 bytes");
    EXPECT_EQ(TermsCutText(TermsCut::OutputTooLong),
              u"Terms text cut: more than 20000 lines or 1000000 characters");
}

TEST(TermsFormatter, ByteBoundCutsOnlyBetweenCharacters)
{
    struct Case {
        const char* text;
        size_t maxBytes;
        size_t length;
    };
    // A cut inside a character moves back to its start: two bytes of "a\xC3\xA9" would split the
    // second character, so 1 is returned. That may leave nothing, as with 3 bytes of a four-byte
    // character. The search back is limited: a run of continuation bytes without a start is cut at
    // the bound, 5, not at 0. A text shorter than the bound keeps its length.
    const Case cases[] = {
        {"abc", 5, 3},
        {"abc", 2, 2},
        {"a\xC3\xA9", 2, 1}, // é split after its first byte
        {"a\xC3\xA9", 3, 3},
        {"\xE2\x82\xAC!", 1, 0}, // € split after one byte
        {"\xE2\x82\xAC!", 2, 0},
        {"\xE2\x82\xAC!", 3, 3},
        {"\xF0\x9F\x98\x80z", 3, 0}, // a four-byte character
        {"\x80\x80\x80\x80\x80\x80", 5, 5}, // no UTF-8: cut at the bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Utf8CutLength(c.text, c.maxBytes), c.length);
    }
}
