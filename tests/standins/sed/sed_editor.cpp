/*
 * Applies parsed substitutions to text. EditText cuts the text into lines, EditLine runs the
 * commands over each line in script order, so each sees the result of the one before, and
 * Substitute rebuilds the line with Expand filling in the replacement. The last pattern used is
 * kept in the editor and carries over from line to line and from one text to the next.
 */
#include "sed_editor.h"

namespace sedstub {

// & and \0 give the whole match, \1 to \9 a group, or nothing if it took no part. Any other
// escaped character stands for itself, so \& is a plain ampersand. With match "ab" and group 1
// "a", "[\1&]" becomes "[aab]".
std::string Editor::Expand(const Substitution& cmd, const std::smatch& m) const
{
    std::string out;
    const std::string& r = cmd.replacement;
    for (size_t i = 0; i < r.size(); ++i) {
        const char c = r[i];
        if (c == '&') {
            out += m.str(0);
            continue;
        }
        // A lone backslash at the end has nothing to escape and is kept.
        if (c != '\\' || i + 1 >= r.size()) {
            out += c;
            continue;
        }
        const char n = r[++i];
        if (n >= '0' && n <= '9') {
            const size_t group = size_t(n - '0');
            if (group < m.size() && m[group].matched)
                out += m.str(group);
        } else if (n == 'n') {
            out += '\n';
        } else if (n == 't') {
            out += '\t';
        } else {
            out += n;
        }
    }
    return out;
}

// Walks the matches left to right like sed: an empty match right after the previous match is
// passed over, and after an empty match one character is copied before searching again.
bool Editor::Substitute(Substitution& cmd, std::string& line)
{
    const std::regex* re = cmd.reuseLastPattern ? m_lastPattern : &cmd.pattern;
    if (!re)
        return false;
    // Set before searching, so a pattern that finds nothing is still the one reused next. It
    // points into the editor's own script.
    m_lastPattern = re;

    std::string result;
    size_t pos = 0;
    size_t lastMatchEnd = std::string::npos;
    unsigned count = 0;
    bool replaced = false;
    const auto begin = line.cbegin();
    // The end position is included so that an empty match there, as for $, is found.
    while (pos <= line.size()) {
        std::smatch m;
        auto flags = std::regex_constants::match_default;
        // Tells the search that a character precedes pos, so anchors and word boundaries are
        // judged by it and not as at a line start.
        if (pos > 0)
            flags |= std::regex_constants::match_prev_avail;
        if (!std::regex_search(begin + pos, line.cend(), m, *re, flags))
            break;
        const size_t start = size_t(m[0].first - begin);
        const size_t end = size_t(m[0].second - begin);
        // Example: a* replaced by x globally in "baaac" gives "xbxcx"; the empty match right after
        // "aaa" is skipped here and c is copied.
        if (start == end && start == lastMatchEnd) {
            // an empty match glued to the previous one does not count
            if (start >= line.size())
                break;
            result.append(line, pos, start + 1 - pos);
            pos = start + 1;
            continue;
        }
        ++count;
        result.append(line, pos, start - pos);
        // Occurrence 2 with global replaces the second match and those after it: "aaaa" with b
        // gives "abbb".
        const bool take = count == cmd.occurrence || (cmd.global && count > cmd.occurrence);
        if (take) {
            result += Expand(cmd, m);
            replaced = true;
        } else {
            result.append(line, start, end - start);
        }
        lastMatchEnd = end;
        if (start == end) {
            if (end >= line.size()) {
                pos = end;
                break;
            }
            result += line[end];
            pos = end + 1;
        } else {
            pos = end;
        }
        if (take && !cmd.global)
            break;
    }
    if (!replaced)
        return false;
    // Copies what follows the last handled match when the loop stopped early.
    if (pos < line.size())
        result.append(line, pos, std::string::npos);
    line.swap(result);
    return true;
}

void Editor::EditLine(std::string& line, std::string& extraOutput, const std::string& lineEnd)
{
    for (Substitution& cmd : m_script.commands) {
        if (Substitute(cmd, line) && cmd.print) {
            extraOutput += line;
            // A last line without an end still needs a break between the printed copy and the line
            // itself.
            extraOutput += lineEnd.empty() ? "\n" : lineEnd;
        }
    }
}

std::string Editor::EditText(const std::string& text, bool moreFollows)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        std::string line, lineEnd;
        if (nl == std::string::npos) {
            line = text.substr(pos);
            pos = text.size();
            // Without this the next input would continue on the same line.
            if (moreFollows)
                lineEnd = "\n";
        } else {
            line = text.substr(pos, nl - pos);
            pos = nl + 1;
            lineEnd = "\n";
            // Windows text files: the pattern sees the line without its carriage return.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
                lineEnd = "\r\n";
            }
        }
        std::string printed;
        EditLine(line, printed, lineEnd);
        // Printed copies come before the line itself; in quiet mode they are the only output.
        out += printed;
        if (!m_quiet) {
            out += line;
            out += lineEnd;
        }
    }
    return out;
}

} // namespace sedstub
