#include "ui/terms/terms_formatter.h"

#include "foundation/log_writer.h"
#include "foundation/utf_text.h"
#include "ui/terms/html_lexer.h"

#include <cstdio>
#include <vector>

const char16_t kTermsBullet[] = {0x2022, u' ', 0};

namespace {

struct ListContext {
    bool ordered = false;
    int32_t counter = 1;
    std::u16string bullet;
};

std::u16string WithoutSpaces(const std::u16string& line)
{
    std::u16string bare;
    for (char16_t c : line) {
        if (c != u' ')
            bare.push_back(c);
    }
    return bare;
}

// Every bullet type the texts use ("circle", "square", anything else) draws the same marker.
std::u16string BulletForType(const std::string& /*type*/)
{
    return kTermsBullet;
}

std::u16string CounterMarker(int32_t counter)
{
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

    void Run()
    {
        HtmlToken token;
        for (;;) {
            const int result = m_lexer.NextToken(token);
            if (!Handle(token, result))
                break;
            if (token.kind == htkEnd)
                break;
        }
        if (!m_line.empty() && m_line != m_indent)
            m_sink.InsertLine(m_position++, m_line);
        if (m_log != nullptr)
            m_log->Write(m_line.c_str(), true);
    }

private:
    // False when the formatting ends early (the input ended inside a tag's attributes).
    bool Handle(const HtmlToken& token, int result)
    {
        switch (token.kind) {
        case htkSpace:
            if (!WithoutSpaces(m_line).empty())
                AddWord(u" ");
            return true;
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
            m_line += u"   ";
            return true;
        case htkEntityLt:
            m_line += u"<";
            return true;
        case htkEntityGt:
            m_line += u">";
            return true;
        case htkEntityQuot:
            m_line += u"\"";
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

    void Emit(const std::u16string& line)
    {
        m_sink.InsertLine(m_position++, line);
        if (m_log != nullptr)
            m_log->Write(line.c_str(), true);
    }

    void NewLine()
    {
        Emit(m_line);
        m_line = m_indent;
    }

    void AddWord(const std::u16string& word)
    {
        if (static_cast<int64_t>(m_line.size()) + static_cast<int64_t>(word.size()) < m_width) {
            m_line += word;
            return;
        }
        Emit(m_line);
        m_line = m_indent;
        if (word != u" ")
            m_line += word;
    }

    void EndBlock(bool heading)
    {
        const std::u16string bare = WithoutSpaces(m_line);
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

    bool OpenList(bool ordered)
    {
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
        if (!WithoutSpaces(m_line).empty()) {
            Emit(m_line);
            if (m_lists.size() == 1)
                Emit(std::u16string());
        }
        m_line = m_indent;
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
                list.counter = m_lexer.TokenInt(token);
            } else if (!list.ordered && token.kind == htkTypeAttr) {
                m_lexer.NextToken(token);
                if (token.kind == htkEnd)
                    break;
                m_bullet = BulletForType(m_lexer.TokenText(token));
            }
        }
        m_indent.assign(2 * m_lists.size(), u' ');
        if (list.ordered) {
            m_line = m_indent + CounterMarker(list.counter);
            list.counter = static_cast<int32_t>(static_cast<uint32_t>(list.counter) + 1u);
        } else {
            m_line = m_indent + m_bullet;
        }
        m_markerLine = WithoutSpaces(m_line);
    }

    void CloseList()
    {
        m_indent.clear();
        if (!m_lists.empty())
            m_lists.pop_back();
        if (!m_lists.empty())
            return;
        Emit(m_line);
        Emit(std::u16string());
        m_line = m_indent;
    }

    ITermsLineSink& m_sink;
    HtmlLexer m_lexer;
    int32_t m_width;
    CLogImplW* m_log;
    std::u16string m_line;
    std::u16string m_indent;
    std::u16string m_markerLine;
    std::u16string m_bullet = kTermsBullet;
    int32_t m_position = 0;
    std::vector<ListContext> m_lists;
};

} // namespace

void FormatHtmlToLines(ITermsLineSink& sink, const std::string& text, int32_t width, CLogImplW* log)
{
    Formatter formatter(sink, text, width, log);
    formatter.Run();
}
