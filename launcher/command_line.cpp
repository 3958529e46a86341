/*
 * Turns the launcher's command line into options in two passes: the text is cut into
 * blank-separated tokens that remember their offset, and the tokens are then compared with fixed
 * switch names. The comparison is exact, so case matters. Because offsets point into the untouched
 * line, a start command's argument is cut from there with its own blanks and quotes intact.
 */
#include "launcher/command_line.h"

#include <vector>

namespace {

struct Token {
    size_t start;
    std::u16string text;
};

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Blank-separated tokens; blanks inside double quotes belong to the token.
std::vector<Token> Tokenize(const std::u16string& line)
{
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i]))
            ++i;
        if (i >= line.size())
            break;
        Token token;
        token.start = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !IsBlank(line[i]))) {
            // The quote stays in the token text, so a switch written inside quotes does not match
            // its plain name. An unclosed quote makes the token run to the end of the line.
            if (line[i] == u'"')
                quoted = !quoted;
            token.text.push_back(line[i]);
            ++i;
        }
        tokens.push_back(token);
    }
    return tokens;
}

bool HasToken(const std::vector<Token>& tokens, const char16_t* word)
{
    for (const Token& token : tokens) {
        if (token.text == word)
            return true;
    }
    return false;
}

std::u16string TextFrom(const std::u16string& line, size_t offset)
{
    return offset < line.size() ? line.substr(offset) : std::u16string();
}

} // namespace

std::u16string QuotedPathOf(const std::u16string& commandLine)
{
    std::u16string path = commandLine;
    size_t first = path.find(u'"');
    if (first == std::u16string::npos)
        return path;
    path.erase(0, first);
    // The first quote now sits at index 0, so the search starts at 1. Without a second quote the
    // path keeps the rest of the line.
    size_t second = path.find(u'"', 1);
    if (second != std::u16string::npos)
        path.erase(second + 1);
    return path;
}

CommandLineOptions ParseCommandLine(const std::u16string& line)
{
    CommandLineOptions options;
    std::vector<Token> tokens = Tokenize(line);

    // The first mode found here wins and ends the parse: "/fast /restart" sets fast and leaves
    // restart false.
    if (HasToken(tokens, u"/fast")) {
        options.fast = true;
        return options;
    }
    if (HasToken(tokens, u"/runByClientCritical")) {
        options.runByClientCritical = true;
        return options;
    }
    if (HasToken(tokens, u"/runByClient")) {
        options.runByClient = true;
        return options;
    }
    options.restart = HasToken(tokens, u"/restart");
    options.autoMode = HasToken(tokens, u"/auto");
    if (options.restart || options.autoMode || tokens.empty())
        return options;

    const Token& first = tokens.front();
    if (first.text == u"/setlongname") {
        options.rc = rcSetLongName;
        // 13 is the 12 characters of "/setlongname" plus one blank; the offsets 10 and 3 below are
        // built the same way.
        options.argument = TextFrom(line, first.start + 13);
    } else if (first.text == u"/download") {
        options.rc = rcDownload;
        options.argument = TextFrom(line, first.start + 10);
    } else if (first.text == u"/crc") {
        options.rc = rcCrc;
    } else if (first.text == u"/uninstall") {
        options.rc = rcUninstall;
        options.uninstallPath = QuotedPathOf(line);
    } else if (first.text == u"/ug") {
        options.rc = rcUninstallGuest;
        options.uninstallPath = QuotedPathOf(line);
        // 5 is "/ug" plus the blanks before and after the path. For /ug "C:\G" x the path has 6
        // characters, so the argument starts at 0 + 6 + 5 = 11, the x. Without quotes the path is
        // the whole line, the offset lies past its end and the argument is empty.
        options.argument = TextFrom(line, first.start + options.uninstallPath.size() + 5);
    } else if (first.text == u"/u") {
        options.rc = rcUninstallFrom;
        options.argument = TextFrom(line, first.start + 3);
    }
    return options;
}

const char* StartCommandLogName(int rc)
{
    switch (rc) {
    case rcUninstall:
        return "CLogic::rcUninstall";
    case rcUninstallFrom:
        return "CLogic::rcUninstallFrom";
    default:
        return "CLogic::rcNone";
    }
}
