/*
 * Replaces the matches of a regular expression in a text, working on bytes, so a multi-byte
 * character counts as several. The Parser turns the pattern into a tree of nodes, the Compiler
 * turns the tree into a flat program, and RunAt executes that program by backtracking from one
 * start position. Search tries the start positions in turn, and ReplaceMatches strings the
 * searches together and builds the output. One step counter runs through all searches of a text,
 * so a costly pattern ends with a failure instead of running on. Syntax the parser doesn't know
 * makes Compile fail.
 */
#include "net/mask_pattern.h"

#include <cstring>
#include <memory>

namespace NetEx {

namespace {

// Bounds: a pattern compiles to at most kMaxProgram instructions with groups nested at most
// kMaxDepth deep, a repetition counts at most kMaxRepeat; the searches in one text take at most
// kStepsPerByte steps for each byte and kBaseSteps more, and keep at most two ways to try back
// for each byte and kBaseWays more.
constexpr size_t kMaxProgram = 20000;
constexpr int kMaxRepeat = 1000;
constexpr int kMaxDepth = 200;
// A text of 1000 bytes gets 16064000 steps and 67536 stack entries.
constexpr size_t kStepsPerByte = 64;
constexpr size_t kBaseSteps = 16000000;
constexpr size_t kBaseWays = 65536;

// The operands x and y hold instruction indexes, a class index, a span slot or a loop mark,
// depending on the operation.
enum Op : uint8_t {
    kByte,
    kAny,
    kClass,
    kBegin,
    kEnd,
    kWordBoundary,
    kNotWordBoundary,
    kSplit, // go on at x, on failure at y
    kJump,
    kSave, // span slot x = position
    kMark, // loop mark x = position
    kProgress, // fails when the position equals loop mark x: an empty turn of a loop
    kMatch,
};

enum class NodeKind {
    kEmpty,
    kByte,
    kAny,
    kClass,
    kBegin,
    kEnd,
    kWordB,
    kNotWordB,
    kGroup,
    kConcat,
    kAlternation,
    kRepeat
};

// Which fields count depends on kind: byte for kByte, classIndex for kClass, group for kGroup, and
// min, max and greedy for kRepeat. A group or a repeat has exactly one child.
struct Node {
    NodeKind kind = NodeKind::kEmpty;
    uint8_t byte = 0;
    int classIndex = 0;
    int group = -1; // capturing group number, -1 for "(?:"
    int min = 0;
    int max = 0; // -1: no limit
    bool greedy = true;
    std::vector<std::unique_ptr<Node>> children;
};

using NodePtr = std::unique_ptr<Node>;
using ByteSet = std::vector<bool>;

NodePtr MakeNode(NodeKind kind)
{
    NodePtr node(new Node);
    node->kind = kind;
    return node;
}

bool IsWordByte(uint8_t b)
{
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

bool IsSpaceByte(uint8_t b)
{
    return b == ' ' || (b >= '\t' && b <= '\r');
}

bool IsDigitByte(uint8_t b)
{
    return b >= '0' && b <= '9';
}

// Adds the bytes of a class escape (d, D, w, W, s, S); false for another letter.
bool AddClassEscape(char letter, ByteSet& set)
{
    bool (*test)(uint8_t) = nullptr;
    switch (letter) {
    case 'd':
    case 'D':
        test = IsDigitByte;
        break;
    case 'w':
    case 'W':
        test = IsWordByte;
        break;
    case 's':
    case 'S':
        test = IsSpaceByte;
        break;
    default:
        return false;
    }
    // The upper-case letter stands for the complement. Bytes are only added to the set, so several
    // escapes in one class form a union.
    const bool negated = letter >= 'A' && letter <= 'Z';
    for (int b = 0; b < 256; ++b)
        if (test(static_cast<uint8_t>(b)) != negated)
            set[b] = true;
    return true;
}

// The byte of a single-byte escape (t n r f v or punctuation); false for anything else.
bool EscapedByte(char c, uint8_t& out)
{
    static const char kControls[] = "tnrfv";
    static const char kControlBytes[] = "\t\n\r\f\v";
    if (const char* at = std::strchr(kControls, c)) {
        // strchr also finds the terminating zero of kControls, so a zero byte has to be kept out
        // of the table lookup.
        if (c != '\0') {
            out = static_cast<uint8_t>(kControlBytes[at - kControls]);
            return true;
        }
    }
    const uint8_t b = static_cast<uint8_t>(c);
    // Letters, digits and "_" are refused here, so an unknown escape or a back reference such as
    // "\1" makes the pattern fail instead of standing for itself.
    if (b >= 0x21 && b <= 0x7E && !IsWordByte(b)) {
        out = b;
        return true;
    }
    return false;
}

// A recursive descent parser: Alternation calls Sequence, which reads an Atom and then its
// quantifier, and a group leads back to Alternation. A null node means that the pattern is
// refused, and each caller passes it up.
class Parser {
public:
    Parser(const std::string& pattern, std::vector<ByteSet>& classes)
        : m_text(pattern), m_classes(classes)
    {
    }

    NodePtr ParseAll(int& groups)
    {
        NodePtr node = Alternation(0);
        // Sequence stops at a ")" without looking for its "(", so an unmatched one is noticed here
        // as text left over.
        if (!node || m_pos != m_text.size())
            return nullptr;
        groups = m_groups;
        return node;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    NodePtr Alternation(int depth)
    {
        // Depth grows by one with each group. The limit bounds the recursion here and also in the
        // later walks over the tree.
        if (depth > kMaxDepth)
            return nullptr;
        NodePtr first = Sequence(depth);
        if (!first || AtEnd() || Peek() != '|')
            return first;
        NodePtr alternation = MakeNode(NodeKind::kAlternation);
        alternation->children.push_back(std::move(first));
        while (!AtEnd() && Peek() == '|') {
            ++m_pos;
            NodePtr next = Sequence(depth);
            if (!next)
                return nullptr;
            alternation->children.push_back(std::move(next));
        }
        return alternation;
    }

    NodePtr Sequence(int depth)
    {
        // An empty sequence is valid and matches the empty text, as in "a|" or "()".
        NodePtr sequence = MakeNode(NodeKind::kConcat);
        while (!AtEnd() && Peek() != '|' && Peek() != ')') {
            NodePtr atom = Atom(depth);
            if (!atom)
                return nullptr;
            atom = Quantified(std::move(atom));
            if (!atom)
                return nullptr;
            sequence->children.push_back(std::move(atom));
        }
        return sequence;
    }

    // Reads "{n}", "{n,}" or "{n,m}"; false when the text there is not one.
    bool Braces(int& min, int& max)
    {
        size_t pos = m_pos + 1;
        auto number = [&](int& value) {
            const size_t first = pos;
            value = 0;
            while (pos < m_text.size() && IsDigitByte(static_cast<uint8_t>(m_text[pos]))) {
                value = value * 10 + (m_text[pos] - '0');
                // Checking after each digit keeps the value from overflowing: 1000 passes, 1001 is
                // refused.
                if (value > kMaxRepeat)
                    return false;
                ++pos;
            }
            return pos > first;
        };
        if (!number(min))
            return false;
        max = min;
        if (pos < m_text.size() && m_text[pos] == ',') {
            ++pos;
            // A comma without a second number means no limit. "{2}" gives 2 and 2, "{2,}" gives 2
            // and -1, "{2,5}" gives 2 and 5, and "{5,2}" is refused below.
            max = -1;
            if (pos < m_text.size() && m_text[pos] != '}' && !number(max))
                return false;
        }
        if (pos >= m_text.size() || m_text[pos] != '}' || (max >= 0 && max < min))
            return false;
        m_pos = pos + 1;
        return true;
    }

    NodePtr Quantified(NodePtr atom)
    {
        if (AtEnd())
            return atom;
        // These starting values are those of "*"; the other quantifiers change what differs.
        int min = 0;
        int max = -1;
        switch (Peek()) {
        case '*':
            ++m_pos;
            break;
        case '+':
            min = 1;
            ++m_pos;
            break;
        case '?':
            max = 1;
            ++m_pos;
            break;
        case '{':
            if (!Braces(min, max))
                return nullptr;
            break;
        default:
            return atom;
        }
        const NodeKind kind = atom->kind;
        // An assertion takes up no text, so repeating one is refused.
        if (kind == NodeKind::kBegin || kind == NodeKind::kEnd || kind == NodeKind::kWordB ||
            kind == NodeKind::kNotWordB)
            return nullptr;
        NodePtr repeat = MakeNode(NodeKind::kRepeat);
        repeat->min = min;
        repeat->max = max;
        if (!AtEnd() && Peek() == '?') {
            repeat->greedy = false;
            ++m_pos;
        }
        if (!AtEnd() && std::strchr("*+?{", Peek()))
            return nullptr; // a quantifier on a quantifier
        repeat->children.push_back(std::move(atom));
        return repeat;
    }

    NodePtr Atom(int depth)
    {
        // Sequence has made sure that a byte is left. Special characters that cannot begin an atom
        // are refused and need a backslash to be taken literally.
        const char c = m_text[m_pos++];
        switch (c) {
        case '.':
            return MakeNode(NodeKind::kAny);
        case '^':
            return MakeNode(NodeKind::kBegin);
        case '$':
            return MakeNode(NodeKind::kEnd);
        case '[':
            return Class();
        case '(':
            return Group(depth);
        case '\\':
            return Escape();
        case '*':
        case '+':
        case '?':
        case '{':
        case '}':
        case ']':
        case ')':
            return nullptr;
        default: {
            NodePtr node = MakeNode(NodeKind::kByte);
            node->byte = static_cast<uint8_t>(c);
            return node;
        }
        }
    }

    NodePtr Group(int depth)
    {
        NodePtr group = MakeNode(NodeKind::kGroup);
        if (!AtEnd() && Peek() == '?') {
            if (m_pos + 1 >= m_text.size() || m_text[m_pos + 1] != ':')
                return nullptr; // look-arounds and named groups are not understood
            m_pos += 2;
        } else {
            // The number is taken before the inside is parsed, so groups count by their opening
            // parenthesis: in "((a)b)" the outer one is 1 and the inner one 2.
            group->group = ++m_groups;
        }
        NodePtr inner = Alternation(depth + 1);
        if (!inner || AtEnd() || Peek() != ')')
            return nullptr;
        ++m_pos;
        group->children.push_back(std::move(inner));
        return group;
    }

    NodePtr Escape()
    {
        if (AtEnd())
            return nullptr;
        const char c = m_text[m_pos++];
        // Outside a class "\b" is a word boundary; ClassMember reads it as a backspace.
        if (c == 'b' || c == 'B')
            return MakeNode(c == 'b' ? NodeKind::kWordB : NodeKind::kNotWordB);
        ByteSet set(256, false);
        if (AddClassEscape(c, set))
            return ClassNode(std::move(set));
        NodePtr node = MakeNode(NodeKind::kByte);
        if (!EscapedByte(c, node->byte))
            return nullptr;
        return node;
    }

    NodePtr ClassNode(ByteSet set)
    {
        NodePtr node = MakeNode(NodeKind::kClass);
        node->classIndex = static_cast<int>(m_classes.size());
        m_classes.push_back(std::move(set));
        return node;
    }

    // One member of a class: a byte, or a class escape added to set (then isSet).
    bool ClassMember(uint8_t& byte, bool& isSet, ByteSet& set)
    {
        isSet = false;
        if (AtEnd())
            return false;
        const char c = m_text[m_pos++];
        if (c != '\\') {
            byte = static_cast<uint8_t>(c);
            return true;
        }
        if (AtEnd())
            return false;
        const char e = m_text[m_pos++];
        if (AddClassEscape(e, set)) {
            isSet = true;
            return true;
        }
        if (e == 'b') {
            byte = '\b';
            return true;
        }
        return EscapedByte(e, byte);
    }

    NodePtr Class()
    {
        ByteSet set(256, false);
        bool negated = false;
        if (!AtEnd() && Peek() == '^') {
            negated = true;
            ++m_pos;
        }
        // A "]" closes the class even as its first member. So "[]" is an empty set that matches no
        // byte, and "[^]" matches each byte.
        while (!AtEnd() && Peek() != ']') {
            uint8_t first = 0;
            bool firstIsSet = false;
            if (!ClassMember(first, firstIsSet, set))
                return nullptr;
            // A "-" makes a range only between two members. Before the closing "]" or after a
            // class escape it is an ordinary byte, as in "[a-]".
            const bool range = !firstIsSet && m_pos + 1 < m_text.size() && Peek() == '-' &&
                               m_text[m_pos + 1] != ']';
            if (!range) {
                if (!firstIsSet)
                    set[first] = true;
                continue;
            }
            ++m_pos;
            uint8_t last = 0;
            bool lastIsSet = false;
            if (!ClassMember(last, lastIsSet, set) || lastIsSet || last < first)
                return nullptr;
            // The counter is an int because a uint8_t could never pass a last value of 255.
            for (int b = first; b <= last; ++b)
                set[b] = true;
        }
        if (AtEnd())
            return nullptr;
        ++m_pos; // ']'
        // Flipping comes after all members are in. A negated class can therefore match line
        // breaks, which "." does not.
        if (negated)
            set.flip();
        return ClassNode(std::move(set));
    }

    const std::string& m_text;
    std::vector<ByteSet>& m_classes;
    size_t m_pos = 0;
    int m_groups = 0;
};

// Appends instructions for a node and its children in matching order. Jump targets are absolute
// indexes into the program, which already holds the opening kSave when Emit is first called.
class Compiler {
public:
    explicit Compiler(std::vector<MaskPattern::Instruction>& program) : m_program(program) {}

    bool Emit(const Node& node)
    {
        // Nested counts multiply: "(?:a{1000}){1000}" asks for a million instructions. Testing at
        // each node stops the growth soon after the limit is passed.
        if (m_program.size() > kMaxProgram)
            return false;
        switch (node.kind) {
        case NodeKind::kEmpty:
            return true;
        case NodeKind::kByte:
            Add(kByte, node.byte);
            return true;
        case NodeKind::kAny:
            Add(kAny);
            return true;
        case NodeKind::kClass:
            Add(kClass, 0, node.classIndex);
            return true;
        case NodeKind::kBegin:
            Add(kBegin);
            return true;
        case NodeKind::kEnd:
            Add(kEnd);
            return true;
        case NodeKind::kWordB:
            Add(kWordBoundary);
            return true;
        case NodeKind::kNotWordB:
            Add(kNotWordBoundary);
            return true;
        case NodeKind::kGroup:
            return EmitGroup(node);
        case NodeKind::kConcat:
            for (const NodePtr& child : node.children)
                if (!Emit(*child))
                    return false;
            return true;
        case NodeKind::kAlternation:
            return EmitAlternation(node);
        case NodeKind::kRepeat:
            return EmitRepeat(node);
        }
        return false;
    }

    int LoopMarks() const { return m_loopMarks; }

private:
    int Add(uint8_t op, uint8_t byte = 0, int x = 0, int y = 0)
    {
        m_program.push_back({op, byte, x, y});
        return static_cast<int>(m_program.size()) - 1;
    }
    int Here() const { return static_cast<int>(m_program.size()); }

    bool EmitGroup(const Node& node)
    {
        if (node.group < 0)
            return Emit(*node.children[0]);
        // Group n keeps its begin in slot 2n and its end in slot 2n + 1; slots 0 and 1 belong to
        // the whole match.
        Add(kSave, 0, 2 * node.group);
        if (!Emit(*node.children[0]))
            return false;
        Add(kSave, 0, 2 * node.group + 1);
        return true;
    }

    bool EmitAlternation(const Node& node)
    {
        // Each branch but the last is preceded by a split and followed by a jump to the common
        // end. From index 1, "a|b" becomes 1 split to 2 or 4, 2 byte a, 3 jump to 5, 4 byte b.
        // Earlier branches are tried first.
        std::vector<int> jumps;
        for (size_t i = 0; i < node.children.size(); ++i) {
            const bool last = i + 1 == node.children.size();
            // Kept as an index, not a reference, since emitting the branch can reallocate the
            // program.
            const int split = last ? -1 : Add(kSplit);
            if (!last)
                m_program[split].x = Here();
            if (!Emit(*node.children[i]))
                return false;
            if (!last) {
                jumps.push_back(Add(kJump));
                m_program[split].y = Here();
            }
        }
        for (int jump : jumps)
            m_program[jump].x = Here();
        return true;
    }

    // A split whose preferred way is the body (greedy) or the exit (lazy); the body starts
    // right after it, the exit is patched in later.
    int AddChoice(bool greedy)
    {
        const int split = Add(kSplit);
        (greedy ? m_program[split].x : m_program[split].y) = split + 1;
        return split;
    }

    void PatchExit(int split, bool greedy, int exit)
    {
        (greedy ? m_program[split].y : m_program[split].x) = exit;
    }

    bool EmitRepeat(const Node& node)
    {
        const Node& body = *node.children[0];
        // The required turns are written out as copies of the body. A group inside keeps the same
        // slots in each copy, so the last turn decides its span.
        for (int i = 0; i < node.min; ++i)
            if (!Emit(body))
                return false;
        if (node.max < 0) {
            // From index 1, "a+" becomes 1 byte a, 2 split to 3 or 7, 3 mark, 4 byte a, 5
            // progress, 6 jump to 2. The mark and the progress test refuse a turn that matched
            // nothing; without them "(a*)*" would loop at one position. Each emitted copy of a
            // loop has its own mark.
            const int mark = m_loopMarks++;
            const int split = AddChoice(node.greedy);
            Add(kMark, 0, mark);
            if (!Emit(body))
                return false;
            Add(kProgress, 0, mark);
            Add(kJump, 0, split);
            PatchExit(split, node.greedy, Here());
            return true;
        }
        // Optional turns each get a split, and all of them exit to the same end: "a{2,4}" is a, a,
        // split, a, split, a.
        std::vector<int> splits;
        for (int i = node.min; i < node.max; ++i) {
            splits.push_back(AddChoice(node.greedy));
            if (!Emit(body))
                return false;
        }
        for (int split : splits)
            PatchExit(split, node.greedy, Here());
        return true;
    }

    std::vector<MaskPattern::Instruction>& m_program;
    int m_loopMarks = 0;
};

// The stack holds both places to resume at and old values to put back. Undo entries lie above the
// resume point they were pushed after, so they are popped first and the spans and marks are again
// as they were at that split.
struct Backtrack {
    enum Kind : uint8_t { kResume, kRestoreSpan, kRestoreMark } kind;
    int index; // program counter, span slot or loop mark
    ptrdiff_t value; // position, or the old value
};

bool WordAt(const std::string& text, ptrdiff_t pos)
{
    // Positions outside the text count as non-word, so "\b" holds at either end of the text next
    // to a word byte.
    return pos >= 0 && pos < static_cast<ptrdiff_t>(text.size()) &&
           IsWordByte(static_cast<uint8_t>(text[pos]));
}

} // namespace

bool MaskPattern::Compile(const std::string& pattern)
{
    // State of an earlier pattern is dropped first. After a failure the program is empty, and
    // RunAt would have no first instruction to read, so callers must check the result before
    // searching.
    m_program.clear();
    m_classes.clear();
    m_groups = 0;
    Parser parser(pattern, m_classes);
    NodePtr root = parser.ParseAll(m_groups);
    if (!root)
        return false;
    Compiler compiler(m_program);
    m_program.push_back({kSave, 0, 0, 0});
    // The second size test catches instructions added after the last test inside Emit.
    if (!compiler.Emit(*root) || m_program.size() > kMaxProgram) {
        m_program.clear();
        return false;
    }
    m_program.push_back({kSave, 0, 1, 0});
    m_program.push_back({kMatch, 0, 0, 0});
    m_loopMarks = compiler.LoopMarks();
    return true;
}

// Looks for a match that begins exactly at start. The first one reached in order of preference
// wins, not the longest: "a|ab" on "ab" yields "a". On kFound the spans describe the match, with
// -1 for groups that took no part.
MaskPattern::Result MaskPattern::RunAt(const std::string& text, size_t start, bool rejectEmpty,
                                       std::vector<ptrdiff_t>& spans, size_t& steps) const
{
    const ptrdiff_t size = static_cast<ptrdiff_t>(text.size());
    std::vector<ptrdiff_t> marks(m_loopMarks, -1);
    spans.assign(2 * (m_groups + 1), -1);
    std::vector<Backtrack> stack;
    stack.push_back({Backtrack::kResume, 0, static_cast<ptrdiff_t>(start)});
    const size_t maxWays = kBaseWays + 2 * text.size();
    while (!stack.empty()) {
        const Backtrack entry = stack.back();
        stack.pop_back();
        if (entry.kind == Backtrack::kRestoreSpan) {
            spans[entry.index] = entry.value;
            continue;
        }
        if (entry.kind == Backtrack::kRestoreMark) {
            marks[entry.index] = entry.value;
            continue;
        }
        int pc = entry.index;
        ptrdiff_t pos = entry.value;
        for (bool alive = true; alive;) {
            // The counter wraps around when it is found at 0, so it must not be used for another
            // search after kTooLong.
            if (steps-- == 0 || stack.size() > maxWays)
                return Result::kTooLong;
            const Instruction& in = m_program[pc];
            // The 0 at the end of the text only avoids reading past it. The instructions also test
            // pos < size, so a zero byte in the text isn't taken for the end.
            const uint8_t here = pos < size ? static_cast<uint8_t>(text[pos]) : 0;
            switch (in.op) {
            case kByte:
                alive = pos < size && here == in.byte;
                ++pos;
                ++pc;
                break;
            case kAny:
                alive = pos < size && here != '\n' && here != '\r';
                ++pos;
                ++pc;
                break;
            case kClass:
                alive = pos < size && m_classes[in.x][here];
                ++pos;
                ++pc;
                break;
            case kBegin:
                alive = pos == 0;
                ++pc;
                break;
            case kEnd:
                // Holds at the very end only, not before a final line break; likewise "^" holds
                // only at position 0.
                alive = pos == size;
                ++pc;
                break;
            case kWordBoundary:
            case kNotWordBoundary:
                alive = (WordAt(text, pos - 1) != WordAt(text, pos)) == (in.op == kWordBoundary);
                ++pc;
                break;
            case kSplit:
                // The second choice waits on the stack with the present position while the first
                // is followed.
                stack.push_back({Backtrack::kResume, in.y, pos});
                pc = in.x;
                break;
            case kJump:
                pc = in.x;
                break;
            case kSave:
                // The old value is pushed before the slot is overwritten, so giving up this way
                // brings it back.
                stack.push_back({Backtrack::kRestoreSpan, in.x, spans[in.x]});
                spans[in.x] = pos;
                ++pc;
                break;
            case kMark:
                stack.push_back({Backtrack::kRestoreMark, in.x, marks[in.x]});
                marks[in.x] = pos;
                ++pc;
                break;
            case kProgress:
                // Failing here ends only this turn; the resume point left by the loop's split can
                // still take the exit.
                alive = pos != marks[in.x];
                ++pc;
                break;
            case kMatch:
                // A refused empty match doesn't end the run: the remaining ways may still give a
                // longer match from the same start.
                if (!rejectEmpty || pos != static_cast<ptrdiff_t>(start))
                    return Result::kFound;
                alive = false;
                break;
            }
        }
    }
    return Result::kNotFound;
}

size_t MaskPattern::StepBudget(size_t textSize)
{
    return kBaseSteps + kStepsPerByte * textSize;
}

MaskPattern::Result MaskPattern::Search(const std::string& text, size_t from, ptrdiff_t nonEmptyAt,
                                        std::vector<ptrdiff_t>& spans, size_t& steps) const
{
    // The start may equal the text size, where an empty match is still possible. All starts draw
    // on the same step counter.
    for (size_t start = from; start <= text.size(); ++start) {
        const bool rejectEmpty = static_cast<ptrdiff_t>(start) == nonEmptyAt;
        const Result result = RunAt(text, start, rejectEmpty, spans, steps);
        if (result != Result::kNotFound)
            return result;
    }
    return Result::kNotFound;
}

namespace {

void AppendSpan(std::string& out, const std::string& text, ptrdiff_t begin, ptrdiff_t end)
{
    // A group that took no part has -1 here and adds nothing.
    if (begin >= 0 && end >= begin)
        out.append(text, static_cast<size_t>(begin), static_cast<size_t>(end - begin));
}

// The replacement with its "$" forms filled in for one match; previousEnd is where the text
// before the match begins.
void AppendReplacement(std::string& out, const std::string& replacement, const std::string& text,
                       const std::vector<ptrdiff_t>& spans, ptrdiff_t previousEnd)
{
    const size_t groups = spans.size() / 2;
    for (size_t i = 0; i < replacement.size(); ++i) {
        const char c = replacement[i];
        // A "$" as the last byte has nothing to introduce and stays as it is.
        if (c != '$' || i + 1 == replacement.size()) {
            out += c;
            continue;
        }
        const char next = replacement[i + 1];
        if (next == '$') {
            out += '$';
        } else if (next == '&') {
            AppendSpan(out, text, spans[0], spans[1]);
        } else if (next == '`') {
            AppendSpan(out, text, previousEnd, spans[0]);
        } else if (next == '\'') {
            AppendSpan(out, text, spans[1], static_cast<ptrdiff_t>(text.size()));
        } else if (IsDigitByte(static_cast<uint8_t>(next))) {
            size_t group = static_cast<size_t>(next - '0');
            // A second digit is always taken as part of the number: "$10" is group 10 even when
            // there are fewer groups, and then adds nothing. "$01" followed by "0" gives group 1
            // and a zero.
            if (i + 2 < replacement.size() &&
                IsDigitByte(static_cast<uint8_t>(replacement[i + 2]))) {
                group = group * 10 + static_cast<size_t>(replacement[i + 2] - '0');
                ++i;
            }
            if (group < groups)
                AppendSpan(out, text, spans[2 * group], spans[2 * group + 1]);
        } else {
            // Only the "$" is written for an unknown form; the byte after it is handled as
            // ordinary text in the next turn.
            out += '$';
            continue;
        }
        ++i;
    }
}

} // namespace

// Replaces the matches from left to right. Returns false with an empty out when the pattern is
// refused or the step budget runs out; a text without a match is copied and gives true.
bool ReplaceMatches(const std::string& text, const std::string& pattern,
                    const std::string& replacement, std::string& out)
{
    out.clear();
    MaskPattern mask;
    if (!mask.Compile(pattern))
        return false;
    std::vector<ptrdiff_t> spans;
    size_t steps = MaskPattern::StepBudget(text.size());
    size_t copied = 0;
    size_t from = 0;
    ptrdiff_t nonEmptyAt = -1;
    while (from <= text.size()) {
        const MaskPattern::Result result = mask.Search(text, from, nonEmptyAt, spans, steps);
        if (result == MaskPattern::Result::kTooLong) {
            out.clear();
            return false;
        }
        if (result == MaskPattern::Result::kNotFound)
            break;
        const size_t begin = static_cast<size_t>(spans[0]);
        const size_t end = static_cast<size_t>(spans[1]);
        // The text between the last match and this one goes out first, and copied must still hold
        // its old value when "$`" is filled in.
        out.append(text, copied, begin - copied);
        AppendReplacement(out, replacement, text, spans, static_cast<ptrdiff_t>(copied));
        copied = end;
        from = end;
        // After an empty match the next search begins at the same place but may not be empty
        // there, or it would find the same match forever. With "a*" and "-", "baac" becomes
        // "-b--c-": empty at 0, "aa" from 1 to 3, empty at 3, empty at 4.
        nonEmptyAt = begin == end ? static_cast<ptrdiff_t>(end) : -1;
    }
    out.append(text, copied, std::string::npos);
    return true;
}

} // namespace NetEx
