#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Token kinds of the terms text. Keyword kinds are those of the keyword table; text and the end
// of the input have the two negative kinds.
enum HtmlTokenKind : int32_t {
    htkText = -1,
    htkEnd = -2,
    htkQuote = 1,
    htkSpace = 2,
    htkTagOpen = 3,
    htkTagClose = 4,
    htkOlOpen = 5,
    htkOlClose = 6,
    htkCenter = 7,
    htkParagraph = 9,
    htkParagraphEnd = 10,
    htkUlOpen = 11,
    htkUlClose = 12,
    htkLiOpen = 13,
    htkLiClose = 14,
    htkStartAttr = 15,
    htkValueAttr = 16,
    htkTypeAttr = 17,
    htkStyleAttr = 18,
    htkEntityLt = 19,
    htkEntityGt = 20,
    htkEntityQuot = 21,
    htkCommentOpen = 22,
    htkCommentClose = 23,
    htkLineBreak = 24,
    htkNewLine = 25,
    htkHeading1 = 26,
    htkHeading6 = 31,
    htkHeadingEnd = 32,
};

struct HtmlToken {
    int32_t start = 0;
    int32_t length = 0;
    int32_t kind = htkEnd;
    int32_t next = 0; // position after the token
};

// Splits a terms text into keywords, quoted texts and runs of plain text. The keyword trie is
// shared by every lexer and built on first use; each lexer owns its copy of the input, so a
// formatting started inside another one never disturbs it.
class HtmlLexer {
public:
    enum : int { kResultOk = 0, kResultUnclosed = 2 };

    explicit HtmlLexer(const std::string& input);

    // Registers a keyword of the shared table; false when the literal is already there.
    static bool AddKeyword(const std::string& literal, int32_t kind, int32_t closingKind);

    int NextToken(HtmlToken& token);
    std::string TokenText(const HtmlToken& token) const;
    static int32_t TokenInt(const std::string& text);
    int32_t TokenInt(const HtmlToken& token) const { return TokenInt(TokenText(token)); }

private:
    struct Match {
        int32_t kind = -1;
        int32_t closingKind = -1;
        int32_t length = 0;
    };
    // The longest keyword that begins at pos; kind -1 when none does.
    Match LongestKeywordAt(int32_t pos) const;
    int ReadOne(HtmlToken& token);
    void Remember(const HtmlToken& token);

    std::string m_input;
    int32_t m_position = 0;
    int32_t m_length = 0;
    static const int kRingSize = 16;
    HtmlToken m_ring[kRingSize];
    int m_ringNext = 0;
    int m_ringCount = 0;
    int m_pending = 0; // tokens to deliver again before reading on
};
