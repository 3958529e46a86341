/*
 * Splits HTML text into tokens by taking the longest registered keyword at each position; bytes
 * where no keyword starts are gathered into text tokens. The keywords sit in one trie shared by
 * all lexers and filled on first use, so a keyword added once counts for every lexer. NextToken
 * hands out pending tokens from the ring first; otherwise it calls ReadOne, drops closed comments
 * and records the token with Remember. Tokens hold only positions in the lexer's own copy of the
 * input, which TokenText turns into text.
 */
#include "ui/terms/html_lexer.h"

#include <cstring>
#include <limits>

namespace {

// One byte step of the trie. Links are indices into the node vector, so they survive its growth; a
// kind of -1 means that no keyword ends here.
struct TrieNode {
    int32_t children[256];
    int32_t kind = -1;
    int32_t closingKind = -1;
    int32_t length = 0;
    TrieNode() { std::memset(children, 0, sizeof(children)); } // 0 = no child (0 is the root)
};

std::vector<TrieNode>& Trie()
{
    static std::vector<TrieNode> nodes(1);
    return nodes;
}

// False for an empty literal or one already present, whose first registration then stays in force.
bool Insert(const std::string& literal, int32_t kind, int32_t closingKind)
{
    if (literal.empty())
        return false;
    std::vector<TrieNode>& nodes = Trie();
    int32_t node = 0;
    for (unsigned char c : literal) {
        int32_t child = nodes[node].children[c];
        if (child == 0) {
            nodes.emplace_back();
            child = static_cast<int32_t>(nodes.size() - 1);
            // Indexed afresh because emplace_back may have moved the nodes; a reference taken
            // before it would dangle.
            nodes[node].children[c] = child;
        }
        node = child;
    }
    if (nodes[node].kind != -1)
        return false;
    nodes[node].kind = kind;
    nodes[node].closingKind = closingKind;
    nodes[node].length = static_cast<int32_t>(literal.size());
    return true;
}

void RegisterKeywords()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    struct Entry {
        const char* literal;
        int32_t kind;
        int32_t closingKind;
    };
    // Row order does not matter, since the longest match wins. Case does: `<BR>` has its own row,
    // while `<Br>` is read as `<`, the text `Br` and `>`.
    static const Entry kKeywords[] = {
        {"\"", htkQuote, htkQuote},
        {" ", htkSpace, -1},
        {"<", htkTagOpen, -1},
        {">", htkTagClose, -1},
        {"/>", htkTagClose, -1},
        {"<ol", htkOlOpen, -1},
        {"</ol>", htkOlClose, -1},
        {"<center>", htkCenter, -1},
        {"<p", htkParagraph, -1},
        {"</p>", htkParagraphEnd, -1},
        {"<ul", htkUlOpen, -1},
        {"</ul>", htkUlClose, -1},
        {"<li", htkLiOpen, -1},
        {"</li>", htkLiClose, -1},
        {"start=", htkStartAttr, -1},
        {"value=", htkValueAttr, -1},
        {"type=", htkTypeAttr, -1},
        {"style=", htkStyleAttr, -1},
        {"&lt;", htkEntityLt, -1},
        {"&gt;", htkEntityGt, -1},
        {"&quot;", htkEntityQuot, -1},
        {"<!--", htkCommentOpen, htkCommentClose},
        {"-->", htkCommentClose, -1},
        {"<br>", htkLineBreak, -1},
        {"<br/>", htkLineBreak, -1},
        {"<BR>", htkLineBreak, -1},
        {"\n", htkNewLine, -1},
        {"<h1>", 26, -1},
        {"<h2>", 27, -1},
        {"<h3>", 28, -1},
        {"<h4>", 29, -1},
        {"<h5>", 30, -1},
        {"<h6>", 31, -1},
        {"</h1>", htkHeadingEnd, -1},
        {"</h2>", htkHeadingEnd, -1},
        {"</h3>", htkHeadingEnd, -1},
        {"</h4>", htkHeadingEnd, -1},
        {"</h5>", htkHeadingEnd, -1},
        {"</h6>", htkHeadingEnd, -1},
    };
    for (const Entry& entry : kKeywords)
        Insert(entry.literal, entry.kind, entry.closingKind);
}

} // namespace

HtmlLexer::HtmlLexer(const std::string& input) : m_input(input)
{
    RegisterKeywords();
    // Inputs beyond 2 GiB are cut: positions are 32-bit.
    const size_t limit = static_cast<size_t>(std::numeric_limits<int32_t>::max()) - 1;
    if (m_input.size() > limit)
        m_input.resize(limit);
    m_length = static_cast<int32_t>(m_input.size());
}

bool HtmlLexer::AddKeyword(const std::string& literal, int32_t kind, int32_t closingKind)
{
    RegisterKeywords();
    return Insert(literal, kind, closingKind);
}

HtmlLexer::Match HtmlLexer::LongestKeywordAt(int32_t pos) const
{
    const std::vector<TrieNode>& nodes = Trie();
    Match best;
    int32_t node = 0;
    for (int32_t i = pos; i < m_length; ++i) {
        node = nodes[node].children[static_cast<unsigned char>(m_input[i])];
        if (node == 0)
            break;
        // Remembers this match and walks on. `<br/>` matches at length 1 and again at 5, so 5
        // wins; `<b>` gets past `<` but finds no longer keyword and falls back to length 1.
        if (nodes[node].kind != -1) {
            best.kind = nodes[node].kind;
            best.closingKind = nodes[node].closingKind;
            best.length = nodes[node].length;
        }
    }
    return best;
}

int HtmlLexer::ReadOne(HtmlToken& token)
{
    token.start = m_position;
    token.length = 0;
    // The position does not move at the end, so further calls keep giving htkEnd.
    if (m_position >= m_length) {
        token.kind = htkEnd;
        token.next = m_position;
        return kResultOk;
    }
    const Match match = LongestKeywordAt(m_position);
    if (match.kind == -1) {
        token.kind = htkText;
        int32_t length = 1;
        // Text runs up to the next keyword of any kind, spaces and line breaks included: `ab cd`
        // gives `ab`, a space and `cd`.
        while (m_position + length < m_length && LongestKeywordAt(m_position + length).kind == -1)
            ++length;
        token.length = length;
        m_position += length;
        token.next = m_position;
        return kResultOk;
    }
    token.kind = match.kind;
    token.length = match.length;
    if (match.closingKind == -1) {
        m_position += match.length;
        token.next = m_position;
        return kResultOk;
    }
    // A pair keyword: the token is what lies between it and its closing keyword.
    token.start = m_position + match.length;
    // Tries every byte and passes over other keywords. For `"a b"` the token starts at 1, the
    // closing quote is found at offset 3, and reading resumes at 1 + 3 + 1 = 5.
    for (int32_t offset = 0; token.start + offset < m_length; ++offset) {
        const Match inner = LongestKeywordAt(token.start + offset);
        if (inner.kind == match.closingKind) {
            token.length = offset;
            m_position = token.start + offset + inner.length;
            token.next = m_position;
            return kResultOk;
        }
    }
    // Without a closing keyword the rest of the input becomes the token, and the next read gives
    // htkEnd.
    token.length = m_length - token.start;
    m_position = m_length;
    token.next = m_position;
    return kResultUnclosed;
}

int HtmlLexer::NextToken(HtmlToken& token)
{
    if (m_pending > 0) {
        // Oldest pending token first. Adding kRingSize keeps the index from going negative after a
        // wrap: m_ringNext 1 with 2 pending gives slot kRingSize - 1.
        const int index = (m_ringNext - m_pending + kRingSize) % kRingSize;
        --m_pending;
        token = m_ring[index];
        m_position = token.next;
        return kResultOk;
    }
    int result = ReadOne(token);
    // A loop, because comments can follow each other. An unclosed comment is not dropped: the
    // caller receives it with kResultUnclosed.
    while (token.kind == htkCommentOpen && result == kResultOk)
        result = ReadOne(token);
    Remember(token);
    return result;
}

void HtmlLexer::Remember(const HtmlToken& token)
{
    m_ring[m_ringNext] = token;
    m_ringNext = (m_ringNext + 1) % kRingSize;
    if (m_ringCount < kRingSize - 1)
        ++m_ringCount;
}

std::string HtmlLexer::TokenText(const HtmlToken& token) const
{
    if (token.start < 0 || token.length <= 0 || token.start >= m_length)
        return std::string();
    // Compares with the bytes left instead of adding start and length, which could overflow 32
    // bits.
    const int32_t length =
        token.length < m_length - token.start ? token.length : m_length - token.start;
    return m_input.substr(static_cast<size_t>(token.start), static_cast<size_t>(length));
}

// Accepts digits with an optional leading minus and nothing else: `-12` gives -12, while `12px`,
// `+5`, `-` and an empty text give 0, the same as a real `0`.
int32_t HtmlLexer::TokenInt(const std::string& text)
{
    size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        i = 1;
    if (i >= text.size())
        return 0;
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + (c - '0');
        // Checked after each digit, so the 64-bit value cannot overflow. The bound lets 2147483648
        // through because it is valid with a minus; without one the test below rejects it.
        if (value > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1)
            return 0; // beyond 32 bits: not a number this text can use
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int32_t>::max())
        return 0;
    return static_cast<int32_t>(value);
}
