/*
 * Turns a terms text into display lines that fit a given width. Formatter pulls tokens from the
 * lexer one at a time, and Handle adds their text to the line being built, ends that line or reads
 * on through a tag's attributes. Finished lines go through Emit, which counts them against the
 * bounds before the sink and the log get them. Once a step sets m_cut, Run takes no further token.
 * The stack of open lists decides the indentation and the markers of the items.
 */
#include "ui/terms/terms_formatter.h"

#include "foundation/log_writer.h"
#include "foundation/utf_text.h"
#include "ui/terms/html_lexer.h"

#include <cstdio>
#include <cstring>
#include <vector>

const char16_t kTermsBullet[] = {0x2022, u' ', 0};

namespace {

// One open list: counter is the number its next ordered item gets, and an empty bullet means items
// without a marker.
struct ListContext {
    bool ordered = false;
    int32_t counter = 1;
    std::u16string bullet;
};

// The line being built, with its text without spaces ("bare") kept up to date as it grows, so
// testing it costs nothing however long a line of centring spaces or entities becomes.
class LineBuilder {
public:
    void Assign(const std::u16string& text)
    {
        m_text.clear();
        m_bare.clear();
        Append(text);
    }
    void Append(const std::u16string& text)
    {
        m_text += text;
        for (char16_t c : text) {
            if (c != u' ')
                m_bare.push_back(c);
        }
    }
    const std::u16string& Text() const { return m_text; }
    const std::u16string& Bare() const { return m_bare; }
    size_t Size() const { return m_text.size(); }

private:
    std::u16string m_text;
    std::u16string m_bare;
};

// Every bullet type the texts use ("circle", "square", anything else) draws the same marker.
std::u16string BulletForType(const std::string& /*type*/)
{
    return kTermsBullet;
}

std::u16string CounterMarker(int32_t counter)
{
    // Sixteen bytes hold the longest marker: "-2147483648. " is 13 characters and the terminator.
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%d. ", static_cast<int>(counter));
    return Utf8ToUtf16(buffer);
}

class Formatter {
public:
    Formatter(ITermsLineSink& sink, const std::string& text, int32_t width, CLogImplW* log)
        : m_sink(sink), m_lexer(text), m_width(width), m_log(log)
    {
    }

    TermsCut Run()
    {
        HtmlToken token;
        for (;;) {
            const int result = m_lexer.NextToken(token);
            if (!Handle(token, result) || m_cut != TermsCut::None)
                break;
            if (token.kind == htkEnd)
                break;
        }
        // Past the output bounds the unfinished line is dropped. After the other stops, lists too
        // deep or a tag left unclosed, the text gathered so far is still shown.
        if (m_cut == TermsCut::OutputTooLong)
            return m_cut;
        const std::u16string& line = m_line.Text();
        // Counted can still refuse this last line, and OutputTooLong then replaces an earlier
        // ListsTooDeep.
        if (!line.empty() && line != m_indent && Counted(line))
            m_sink.InsertLine(m_position++, line);
        if (m_log != nullptr)
            m_log->Write(line.c_str(), true);
        return m_cut;
    }

private:
    // False when the formatting ends early (the input ended inside a tag's attributes).
    bool Handle(const HtmlToken& token, int result)
    {
        switch (token.kind) {
        case htkSpace:
            // Spaces at the start of a line or after its indentation are dropped; after a list
            // marker they are kept.
            if (!m_line.Bare().empty())
                AddWord(u" ");
            return true;
        // Outside a tag these are ordinary words; inside one, SkipToTagEnd, OpenList and OpenItem
        // consume them.
        case htkText:
        case htkTagClose:
        case htkStartAttr:
        case htkValueAttr:
        case htkTypeAttr:
        case htkStyleAttr:
        case htkCommentClose:
        case htkCommentOpen: // only an unclosed comment reaches here
        case htkEnd:
            AddWord(Utf8ToUtf16(m_lexer.TokenText(token)));
            return true;
        case htkQuote: {
            // A quoted text is added as one word, so it is not broken at its spaces. Any result
            // but kResultOk leaves out the closing quote.
            std::string word = "\"" + m_lexer.TokenText(token);
            if (result == HtmlLexer::kResultOk)
                word += "\"";
            AddWord(Utf8ToUtf16(word));
            return true;
        }
        case htkTagOpen:
            return SkipToTagEnd(true);
        case htkParagraph:
            SkipToTagEnd(false);
            NewLine();
            return true;
        case htkLineBreak:
            NewLine();
            return true;
        case htkParagraphEnd:
        case htkNewLine:
        case htkHeadingEnd:
            EndBlock(token.kind == htkHeadingEnd);
            return true;
        case htkCenter:
            // Centring and entities append directly, without AddWord's width test, so they never
            // start a new line.
            m_line.Append(u"   ");
            return true;
        case htkEntityLt:
            m_line.Append(u"<");
            return true;
        case htkEntityGt:
            m_line.Append(u">");
            return true;
        case htkEntityQuot:
            m_line.Append(u"\"");
            return true;
        case htkOlOpen:
            return OpenList(true);
        case htkUlOpen:
            return OpenList(false);
        case htkLiOpen:
            if (m_lists.empty())
                return true;
            OpenItem();
            return true;
        case htkLiClose:
            return true;
        case htkOlClose:
        case htkUlClose:
            CloseList();
            return true;
        default:
            if (token.kind >= htkHeading1 && token.kind <= htkHeading6) {
                EndBlock(false);
                return true;
            }
            return true;
        }
    }

    // Counts a line against the output bounds; false (and the text is cut) past them.
    bool Counted(const std::u16string& line)
    {
        if (m_lineCount >= kMaxTermsLines ||
            m_charCount + static_cast<int64_t>(line.size()) > kMaxTermsChars) {
            m_cut = TermsCut::OutputTooLong;
            return false;
        }
        ++m_lineCount;
        m_charCount += static_cast<int64_t>(line.size());
        return true;
    }

    void Emit(const std::u16string& line)
    {
        // After the output cut each call does nothing, so callers can emit several lines without
        // testing m_cut in between. m_position moves only with an insertion, which keeps the
        // positions free of gaps.
        if (m_cut == TermsCut::OutputTooLong || !Counted(line))
            return;
        m_sink.InsertLine(m_position++, line);
        if (m_log != nullptr)
            m_log->Write(line.c_str(), true);
    }

    void NewLine()
    {
        Emit(m_line.Text());
        m_line.Assign(m_indent);
    }

    void AddWord(const std::u16string& word)
    {
        // The test is strict: with width 10 and 6 characters in the line, a word of 3 is added and
        // a word of 4 goes to the next line. A word too long for a whole line is not split.
        if (static_cast<int64_t>(m_line.Size()) + static_cast<int64_t>(word.size()) < m_width) {
            m_line.Append(word);
            return;
        }
        Emit(m_line.Text());
        m_line.Assign(m_indent);
        if (word != u" ")
            m_line.Append(word);
    }

    void EndBlock(bool heading)
    {
        const std::u16string& bare = m_line.Bare();
        // Several block ends in a row make one break, because the fresh line holds only
        // indentation. A line with just an item's marker stays open too, so a newline right after
        // the item's tag does not part the marker from its text. Centring spaces also stay for the
        // text that follows.
        if (bare.empty() || bare == m_markerLine)
            return;
        NewLine();
        if (heading)
            Emit(std::u16string());
    }

    // Reads tokens up to the tag's closing ">". With endsAtInputEnd, the end of the input ends
    // the formatting (false).
    bool SkipToTagEnd(bool endsAtInputEnd)
    {
        HtmlToken token;
        for (;;) {
            m_lexer.NextToken(token);
            if (token.kind == htkTagClose)
                return true;
            if (token.kind == htkEnd)
                return !endsAtInputEnd;
        }
    }

    // False ends the formatting: the input ended inside the tag, or the lists nest too deep.
    bool OpenList(bool ordered)
    {
        if (m_lists.size() >= static_cast<size_t>(kMaxTermsListDepth)) {
            m_cut = TermsCut::ListsTooDeep;
            return false;
        }
        ListContext list;
        list.ordered = ordered;
        list.bullet = kTermsBullet;
        m_lists.push_back(list);
        HtmlToken token;
        for (;;) {
            m_lexer.NextToken(token);
            if (token.kind == htkTagClose)
                return true;
            if (token.kind == htkEnd)
                return false;
            // The token after an attribute is taken as its value. Attributes that do not suit the
            // kind of list, such as a start in an unordered one, are passed over.
            if (ordered && token.kind == htkStartAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    return false;
                m_lists.back().counter = m_lexer.TokenInt(token);
            } else if (!ordered && token.kind == htkTypeAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    return false;
                m_lists.back().bullet = BulletForType(m_lexer.TokenText(token));
            } else if (!ordered && token.kind == htkStyleAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    return false;
                const std::string style = m_lexer.TokenText(token);
                if (style == "list-style: none;" || style == "list-style: none")
                    m_lists.back().bullet.clear();
            }
        }
    }

    void OpenItem()
    {
        // Finishes what stands before this item: the previous item or the words before the list.
        // In the outermost list an empty line follows it; nested items stay close together.
        if (!m_line.Bare().empty()) {
            Emit(m_line.Text());
            if (m_lists.size() == 1)
                Emit(std::u16string());
        }
        m_line.Assign(m_indent);
        ListContext& list = m_lists.back();
        if (!list.ordered)
            m_bullet = list.bullet;
        HtmlToken token;
        for (;;) {
            m_lexer.NextToken(token);
            if (token.kind == htkTagClose || token.kind == htkEnd)
                break;
            if (list.ordered && token.kind == htkValueAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    break;
                // The value also renumbers what follows: after a value of 5 this item shows "5. "
                // and the next one "6. ".
                list.counter = m_lexer.TokenInt(token);
            } else if (!list.ordered && token.kind == htkTypeAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    break;
                m_bullet = BulletForType(m_lexer.TokenText(token));
            }
        }
        // Two spaces per open list, so at depth 2 the marker follows 4 spaces. Wrapped lines of
        // the item start under its marker, not under its text.
        m_indent.assign(2 * m_lists.size(), u' ');
        if (list.ordered) {
            m_line.Assign(m_indent + CounterMarker(list.counter));
            // Adding as unsigned lets 2147483647 wrap round; a signed overflow would be undefined
            // behaviour.
            list.counter = static_cast<int32_t>(static_cast<uint32_t>(list.counter) + 1u);
        } else {
            m_line.Assign(m_indent + m_bullet);
        }
        m_markerLine = m_line.Bare();
    }

    void CloseList()
    {
        // The indentation goes even when an outer list stays open, and that list's next item sets
        // it again. The current line is then kept for the next item or line end to emit.
        m_indent.clear();
        if (!m_lists.empty())
            m_lists.pop_back();
        if (!m_lists.empty())
            return;
        // Also reached by a closing tag with no list open, which ends the line and adds an empty
        // one.
        Emit(m_line.Text());
        Emit(std::u16string());
        m_line.Assign(m_indent);
    }

    ITermsLineSink& m_sink;
    HtmlLexer m_lexer;
    int32_t m_width;
    CLogImplW* m_log;
    LineBuilder m_line;
    std::u16string m_indent;
    std::u16string m_markerLine;
    std::u16string m_bullet = kTermsBullet;
    int32_t m_position = 0;
    std::vector<ListContext> m_lists;
    TermsCut m_cut = TermsCut::None;
    int32_t m_lineCount = 0;
    int64_t m_charCount = 0;
};

} // namespace

std::u16string TermsCutText(TermsCut cut)
{
    char line[128] = "Terms text cut: ";
    const size_t used = std::strlen(line);
    switch (cut) {
    case TermsCut::None:
        return std::u16string();
    case TermsCut::TextTooLong:
        std::snprintf(line + used, sizeof(line) - used, "longer than %u bytes",
                      static_cast<unsigned>(kMaxTermsTextBytes));
        break;
    case TermsCut::ListsTooDeep:
        std::snprintf(line + used, sizeof(line) - used, "lists nested deeper than %d levels",
                      static_cast<int>(kMaxTermsListDepth));
        break;
    case TermsCut::OutputTooLong:
        std::snprintf(line + used, sizeof(line) - used, "more than %d lines or %lld characters",
                      static_cast<int>(kMaxTermsLines), static_cast<long long>(kMaxTermsChars));
        break;
    }
    return Utf8ToUtf16(line);
}

size_t Utf8CutLength(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    // Back over at most three continuation bytes (10xxxxxx) to the start of a character that
    // the bound splits; text that is no UTF-8 there is cut at the bound.
    for (size_t back = 0; back < 4 && back <= maxBytes; ++back) {
        // text is longer than maxBytes here, so text[maxBytes] exists; it is the first byte left
        // out. With the bytes 61 C3 A9 and maxBytes 2, A9 is a continuation byte and C3 is not, so
        // the result is 1.
        if ((static_cast<unsigned char>(text[maxBytes - back]) & 0xC0) != 0x80)
            return maxBytes - back;
    }
    return maxBytes;
}

TermsCut FormatHtmlToLines(ITermsLineSink& sink, const std::string& text, int32_t width,
                           CLogImplW* log)
{
    if (text.size() <= kMaxTermsTextBytes) {
        Formatter formatter(sink, text, width, log);
        return formatter.Run();
    }
    Formatter formatter(sink, text.substr(0, Utf8CutLength(text, kMaxTermsTextBytes)), width, log);
    const TermsCut cut = formatter.Run();
    return cut == TermsCut::None ? TermsCut::TextTooLong : cut;
}
