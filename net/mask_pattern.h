#pragma once
// The regular expressions of request log masks: a small backtracking matcher with the meaning of
// ECMAScript regular expressions for the forms a mask needs, on bytes.
//
// Understood: literal bytes; "." (any byte but CR and LF); classes "[...]" and "[^...]" with
// ranges; the escapes \d \D \w \W \s \S \b \B \t \n \r \f \v and an escaped punctuation byte;
// groups "(...)" and "(?:...)"; alternatives "|"; the quantifiers * + ? {n} {n,} {n,m}, each
// also lazy with a trailing "?"; the anchors "^" and "$" (start and end of the whole text).
// Anything else (back references, look-arounds, other escapes, a "{" that is no quantifier)
// makes Compile fail, as does a pattern too large to run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NetEx {

class MaskPattern {
public:
    enum class Result { kFound, kNotFound, kTooLong };

    bool Compile(const std::string& pattern);
    int GroupCount() const { return m_groups; }

    // Steps that searches in a text of this size may take together.
    static size_t StepBudget(size_t textSize);

    // The first match starting at or after `from`; a match starting at `nonEmptyAt` must not be
    // empty. On kFound, spans holds begin and end of the whole match and of every group (-1 when
    // a group took no part). Takes its steps from `steps`; kTooLong when they run out or the
    // ways left to try outgrow the text.
    Result Search(const std::string& text, size_t from, ptrdiff_t nonEmptyAt,
                  std::vector<ptrdiff_t>& spans, size_t& steps) const;

    struct Instruction {
        uint8_t op;
        uint8_t byte;
        int x;
        int y;
    };

private:
    Result RunAt(const std::string& text, size_t start, bool rejectEmpty,
                 std::vector<ptrdiff_t>& spans, size_t& steps) const;

    std::vector<Instruction> m_program;
    std::vector<std::vector<bool>> m_classes;
    int m_groups = 0;
    int m_loopMarks = 0;
};

// Every match of pattern in text replaced by replacement, in which "$&" is the match, "$n" and
// "$nn" a group, "$`" the text before the match since the previous one, "$'" the text after it
// and "$$" a dollar sign (the ECMAScript forms). False, with out empty, when the pattern cannot
// be compiled or a search takes too many steps.
bool ReplaceMatches(const std::string& text, const std::string& pattern,
                    const std::string& replacement, std::string& out);

} // namespace NetEx
