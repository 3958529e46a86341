/*
 * Parses sed script text into a list of compiled substitutions and refuses other commands.
 * ParseScript walks the joined text with one index that ReadDelimited and ParseFlags advance in
 * turn, so they must run in the order pattern, replacement, flags. The pattern is then rewritten
 * for the grammar std::regex will use: basic syntax goes to the extended grammar unless it has
 * back-references, which keep it in the basic one. Groups are counted on the rewritten pattern,
 * and the replacement is checked against that count before the command is stored.
 */
#include "sed_script.h"

#include <cctype>

namespace sedstub {
namespace {

// Copies a bracket expression starting at in[i] == '[' and returns the index after its ']'.
size_t CopyBracket(const std::string& in, size_t i, std::string& out)
{
    // The text is gathered in body and added to out only once the closing bracket is found, so a
    // failure (npos) leaves out unchanged.
    size_t j = i + 1;
    std::string body = "[";
    if (j < in.size() && in[j] == '^')
        body += in[j++];
    // A ']' right after "[" or "[^" is a member of the set and does not close it, as in "[]a]".
    if (j < in.size() && in[j] == ']')
        body += in[j++];
    while (j < in.size() && in[j] != ']') {
        if (in[j] == '[' && j + 1 < in.size() &&
            (in[j + 1] == ':' || in[j + 1] == '.' || in[j + 1] == '=')) {
            const char kind = in[j + 1];
            // A class, collating symbol or equivalence class is copied whole so that its own ']'
            // does not end the set. In "[[:alpha:]]" the ":]" is found at index 8, nine characters
            // are copied from index 1, and the ']' at index 10 closes the set.
            size_t end = in.find(std::string(1, kind) + "]", j + 2);
            if (end == std::string::npos)
                return std::string::npos;
            body.append(in, j, end + 2 - j);
            j = end + 2;
            continue;
        }
        // Only "\n" and "\t" are converted inside a set; other backslashes are copied as plain
        // members.
        if (in[j] == '\\' && j + 1 < in.size() && (in[j + 1] == 'n' || in[j + 1] == 't')) {
            body += in[j + 1] == 'n' ? '\n' : '\t';
            j += 2;
            continue;
        }
        body += in[j++];
    }
    if (j >= in.size())
        return std::string::npos;
    out += body;
    out += ']';
    return j + 1;
}

// Carriage return counts as blank, so a script with Windows line ends parses; newline is left out
// because it ends a command.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

// Reads text up to an unescaped delimiter; "\<delim>" becomes the delimiter itself (escaped
// when it is special in the pattern) and "\n" stays an escape for the next stage.
bool ReadDelimited(const std::string& s, size_t& i, char delim, bool isPattern, std::string& out)
{
    while (i < s.size()) {
        char c = s[i];
        if (c == delim) {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < s.size()) {
            char n = s[i + 1];
            if (n == delim) {
                // With '.' as the delimiter, "s.a\.b.x." gives the pattern "a\.b", so the dot
                // stays literal. With ',' the escape is dropped and "a\,b" becomes "a,b".
                const bool special =
                    isPattern && std::string(".*[]^$\\").find(n) != std::string::npos;
                if (special)
                    out += '\\';
                out += n;
            } else if (n == '\n') {
                out += '\n';
            } else {
                // Both characters are kept and skipped together, so the second backslash of "\\"
                // cannot escape a delimiter that follows it.
                out += c;
                out += n;
            }
            i += 2;
            continue;
        }
        // Expressions are joined with newlines, so this stops an unfinished pattern from running
        // on into the next expression. In a replacement the newline is kept as text.
        if (c == '\n' && isPattern)
            return false;
        out += c;
        ++i;
    }
    return false;
}

// Takes the rewritten pattern, not the one the user typed. Sets must be skipped because
// TranslateBasicToExtended writes a literal parenthesis as one: "a(b" arrives as "a[(]b" and has
// no groups.
int CountGroups(const std::string& translated, bool extended)
{
    int n = 0;
    bool inBracket = false;
    for (size_t i = 0; i < translated.size(); ++i) {
        const char c = translated[i];
        if (inBracket) {
            if (c == ']')
                inBracket = false;
            continue;
        }
        if (c == '[') {
            inBracket = true;
            if (i + 1 < translated.size() && translated[i + 1] == '^')
                ++i;
            if (i + 1 < translated.size() && translated[i + 1] == ']')
                ++i;
            continue;
        }
        if (c == '\\' && i + 1 < translated.size()) {
            if (!extended && translated[i + 1] == '(')
                ++n;
            // Skipping the escaped character keeps "\(" from counting as a group in the extended
            // grammar.
            ++i;
            continue;
        }
        if (extended && c == '(')
            ++n;
    }
    return n;
}

// Checks the replacement for references past the pattern's groups and unsupported escapes.
bool CheckReplacement(const std::string& r, int groups, std::string& error)
{
    for (size_t i = 0; i + 1 < r.size(); ++i) {
        if (r[i] != '\\')
            continue;
        const char n = r[i + 1];
        if (n >= '1' && n <= '9' && n - '0' > groups) {
            error = std::string("invalid reference \\") + n + " on `s' command's RHS";
            return false;
        }
        if (n == 'L' || n == 'U' || n == 'l' || n == 'u' || n == 'E') {
            error = "case conversion in the replacement is not supported";
            return false;
        }
        // Steps over the escaped character, so "\\1" is read as a backslash followed by the digit
        // 1, not as a reference.
        ++i;
    }
    return true;
}

// Reads flags until a character it does not know and leaves i there; ParseScript decides whether
// that character may follow the command. Flags combine in any order, so "2g" sets occurrence to 2
// and global to true.
bool ParseFlags(const std::string& s, size_t& i, Substitution& cmd, bool& icase, std::string& error)
{
    bool sawNumber = false;
    while (i < s.size()) {
        const char c = s[i];
        if (c == 'g') {
            cmd.global = true;
        } else if (c == 'p') {
            cmd.print = true;
        } else if (c == 'i' || c == 'I') {
            icase = true;
        } else if (c >= '0' && c <= '9') {
            if (sawNumber) {
                error = "multiple number options to `s' command";
                return false;
            }
            unsigned long v = 0;
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
                v = v * 10 + unsigned(s[i] - '0');
                // Testing after each digit keeps v from overflowing: it is at most 100000000
                // before the next step, and ten times that plus 9 still fits in 32 bits.
                if (v > 100000000) {
                    error = "number option to `s' command is too large";
                    return false;
                }
                ++i;
            }
            if (v == 0) {
                error = "number option to `s' command may not be zero";
                return false;
            }
            cmd.occurrence = unsigned(v);
            sawNumber = true;
            // The digit loop has already moved i past the number, so the increment at the end of
            // the outer loop must be skipped.
            continue;
        } else if (c == 'w' || c == 'W') {
            error = "writing to files is refused";
            return false;
        } else if (c == 'e') {
            error = "running commands is refused";
            return false;
        } else if (c == 'm' || c == 'M') {
            error = "multi-line mode is not supported";
            return false;
        } else {
            break;
        }
        ++i;
    }
    return true;
}

// The extended grammar only needs the newline and tab escapes spelled out.
std::string TranslateExtendedEscapes(const std::string& in)
{
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\\' && i + 1 < in.size() && (in[i + 1] == 'n' || in[i + 1] == 't')) {
            out += in[i + 1] == 'n' ? '\n' : '\t';
            ++i;
        } else {
            out += in[i];
            // An escaped pair is copied whole, so in "\\n" the second backslash does not start a
            // newline escape.
            if (in[i] == '\\' && i + 1 < in.size())
                out += in[++i];
        }
    }
    return out;
}

// A "*" that begins the expression or a group, or follows a leading "^", is an ordinary character.
bool StarIsLiteral(const std::string& translatedSoFar)
{
    // Judges by the output written so far: "*a" has none yet, and in "\(*a\)" the output ends with
    // "\(", so both stars are literal.
    const std::string& t = translatedSoFar;
    return t.empty() || t == "^" || (t.size() >= 2 && t.compare(t.size() - 2, 2, "\\(") == 0) ||
           (t.size() >= 3 && t.compare(t.size() - 3, 3, "\\(^") == 0);
}

bool HasBackReference(const std::string& pattern)
{
    for (size_t i = 0; i + 1 < pattern.size(); ++i) {
        if (pattern[i] != '\\')
            continue;
        if (pattern[i + 1] >= '1' && pattern[i + 1] <= '9')
            return true;
        // Skips the escaped character, so "\\1" does not count as a back-reference.
        ++i;
    }
    return false;
}

} // namespace

// In the basic grammar a bare "(" is text and "\(" opens a group; the extended grammar has it the
// other way round, so most of the work is swapping escapes. "a+\(b\)" becomes "a[+](b)".
bool TranslateBasicToExtended(const std::string& in, std::string& out, std::string& error)
{
    out.clear();
    // Positions where "^" still anchors and "*" is still literal: the start, after "(" or "|".
    bool atStart = true;
    for (size_t i = 0; i < in.size();) {
        const char c = in[i];
        const bool wasAtStart = atStart;
        // Cleared for each token and set again only by what keeps or opens a start position, so
        // the branches below test the saved value.
        atStart = false;
        if (c == '[') {
            const size_t next = CopyBracket(in, i, out);
            if (next == std::string::npos) {
                error = "unterminated address regex";
                return false;
            }
            i = next;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (c == '^') {
                // A "^" elsewhere is text, so "a^b" becomes "a\^b". A leading one keeps the start
                // position, which makes the star in "^*" literal.
                out += wasAtStart ? "^" : "\\^";
                atStart = wasAtStart;
            } else if (c == '$') {
                // i is already past the "$" here. It anchors at the end of the pattern or before
                // "\)" or "\|"; elsewhere it is escaped, so "a$b" becomes "a\$b".
                const bool atEnd = i == in.size() || (i + 1 < in.size() && in[i] == '\\' &&
                                                      (in[i + 1] == ')' || in[i + 1] == '|'));
                out += atEnd ? "$" : "\\$";
            } else if (c == '*' && wasAtStart) {
                out += "\\*";
            } else if (std::string("(){}|+?").find(c) != std::string::npos) {
                out += '['; // a one-character class is the portable way to spell these
                out += c;
                out += ']';
            } else {
                out += c;
            }
            continue;
        }
        if (i + 1 >= in.size()) {
            error = "trailing backslash (\\)";
            return false;
        }
        const char n = in[i + 1];
        i += 2;
        switch (n) {
        case '(':
            out += '(';
            atStart = true;
            break;
        case '|':
            out += '|';
            atStart = true;
            break;
        case ')':
        case '{':
        case '}':
        case '+':
        case '?':
            // Escaped in the basic form, these are operators, which the extended grammar writes
            // without the backslash.
            out += n;
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '.':
        case '*':
        case '[':
        case ']':
        case '^':
        case '$':
        case '\\':
            out += '\\';
            out += n;
            break;
        default:
            // Escaped letters and digits are refused rather than taken literally. Back-references
            // therefore fail here, and ParseScript sends patterns that have them to
            // TranslateBasicRegex.
            if (!std::isalnum(static_cast<unsigned char>(n)) &&
                std::string("<>`'").find(n) == std::string::npos) {
                out += n;
            } else {
                error = std::string("unsupported escape \\") + n;
                return false;
            }
        }
    }
    return true;
}

// Output stays in basic syntax, so most escapes pass through unchanged. POSIX basic has no "+" or
// "?" operator, so they become intervals: "\(a\)b\+\1" turns into "\(a\)b\{1,\}\1".
bool TranslateBasicRegex(const std::string& in, std::string& out, std::string& error)
{
    out.clear();
    for (size_t i = 0; i < in.size();) {
        const char c = in[i];
        if (c == '[') {
            const size_t next = CopyBracket(in, i, out);
            if (next == std::string::npos) {
                error = "unterminated address regex";
                return false;
            }
            i = next;
            continue;
        }
        if (c != '\\') {
            if (c == '*' && StarIsLiteral(out))
                out += '\\';
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= in.size()) {
            error = "trailing backslash (\\)";
            return false;
        }
        const char n = in[i + 1];
        i += 2;
        switch (n) {
        case '+':
            out += "\\{1,\\}";
            break;
        case '?':
            out += "\\{0,1\\}";
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '(':
        case ')':
        case '{':
        case '}':
        case '.':
        case '*':
        case '[':
        case ']':
        case '^':
        case '$':
        case '\\':
            out += '\\';
            out += n;
            break;
        default:
            // Back-references are the reason this path exists. "\|" is refused below because POSIX
            // basic has no alternation.
            if (n >= '1' && n <= '9') {
                out += '\\';
                out += n;
            } else if (!std::isalnum(static_cast<unsigned char>(n)) &&
                       std::string("|<>`'").find(n) == std::string::npos) {
                out += n; // an escaped ordinary character stands for itself
            } else {
                error = std::string("unsupported escape \\") + n;
                return false;
            }
        }
    }
    return true;
}

// Clears the script first, but a failure can leave the commands parsed before it in place, so the
// result is usable only when this returns true.
bool ParseScript(const std::vector<std::string>& expressions, bool extended, Script& script,
                 std::string& error)
{
    std::string s;
    for (size_t k = 0; k < expressions.size(); ++k) {
        if (k)
            s += '\n';
        s += expressions[k];
    }
    script.commands.clear();
    size_t i = 0;
    bool havePattern = false;
    while (i < s.size()) {
        const char c = s[i];
        if (IsSpace(c) || c == '\n' || c == ';') {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < s.size() && s[i] != '\n')
                ++i;
            continue;
        }
        if (c == 'w' || c == 'W' || c == 'r' || c == 'R') {
            error = std::string("command `") + c + "' (file access) is refused";
            return false;
        }
        if (c == 'e') {
            error = "command `e' (running programs) is refused";
            return false;
        }
        if (c != 's') {
            error = std::string("unknown or unsupported command: `") + c + "'";
            return false;
        }
        ++i;
        if (i >= s.size() || s[i] == '\n' || s[i] == '\\') {
            error = "unterminated `s' command";
            return false;
        }
        // Whatever character follows 's' is the delimiter, so "s,a,b," works like "s/a/b/".
        const char delim = s[i++];
        std::string pattern, replacement;
        if (!ReadDelimited(s, i, delim, true, pattern) ||
            !ReadDelimited(s, i, delim, false, replacement)) {
            error = "unterminated `s' command";
            return false;
        }
        Substitution cmd;
        bool icase = false;
        if (!ParseFlags(s, i, cmd, icase, error))
            return false;
        while (i < s.size() && IsSpace(s[i]))
            ++i;
        // ParseFlags stopped at the first character that is not a flag; after blanks it must end
        // the command or start a comment.
        if (i < s.size() && s[i] != ';' && s[i] != '\n' && s[i] != '#' && s[i] != '}') {
            error = std::string("unknown option to `s'");
            return false;
        }
        if (pattern.empty()) {
            if (!havePattern) {
                error = "no previous regular expression";
                return false;
            }
            cmd.reuseLastPattern = true;
            // Which pattern will be reused is not settled here, so the count is set to 9, the
            // highest single-digit reference, and CheckReplacement lets every one through.
            cmd.groupCount = 9;
        } else {
            std::string translated;
            bool useExtended = extended;
            if (extended) {
                translated = TranslateExtendedEscapes(pattern);
            } else if (HasBackReference(pattern)) {
                // only the basic grammar of the library knows back-references
                if (!TranslateBasicRegex(pattern, translated, error))
                    return false;
            } else {
                if (!TranslateBasicToExtended(pattern, translated, error))
                    return false;
                useExtended = true;
            }
            // The grammar must match the translation done above, since the two disagree on what a
            // backslash before a parenthesis means.
            auto flags = useExtended ? std::regex::extended : std::regex::basic;
            if (icase)
                flags |= std::regex::icase;
            try {
                cmd.pattern.assign(translated, flags);
            } catch (const std::regex_error&) {
                // The message shows the pattern as read from the script, not its rewritten form.
                error = "invalid regular expression: " + pattern;
                return false;
            }
            cmd.groupCount = CountGroups(translated, useExtended);
            havePattern = true;
        }
        if (!CheckReplacement(replacement, cmd.groupCount, error))
            return false;
        cmd.replacement = replacement;
        script.commands.push_back(std::move(cmd));
    }
    return true;
}

} // namespace sedstub
