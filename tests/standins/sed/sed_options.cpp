/*
 * Turns the argument list into an Options value holding flags, script expressions and file names.
 * ParseArguments sorts the arguments into options and operands, hands options to the long or short
 * parser, then settles which operand is the script and checks the file names with IsConfinedName.
 * The two option parsers share the index k with it and advance it when an option takes the
 * following argument as its value. When ParseArguments returns false, error holds the message and
 * the Options may already be partly filled.
 */
#include "sed_options.h"

namespace sedstub {

bool IsConfinedName(const std::string& name)
{
    // A colon is refused anywhere, which covers drive prefixes such as "c:f.txt" as well as
    // "f.txt:stream".
    if (name.empty() || name.find(':') != std::string::npos)
        return false;
    size_t start = 0;
    while (true) {
        size_t sep = name.find_first_of("\\/", start);
        const std::string part =
            name.substr(start, sep == std::string::npos ? std::string::npos : sep - start);
        // A leading, doubled or trailing separator shows up as an empty part: "/etc" gives ""
        // first and "sub\" gives "" last. The comparison is with the whole part, so a name like
        // "a..b" passes.
        if (part.empty() || part == "..")
            return false;
        if (sep == std::string::npos)
            return true;
        start = sep + 1;
    }
}

namespace {

bool ParseLongOption(const std::string& arg, const std::vector<std::string>& args, size_t& k,
                     Options& o, std::string& error)
{
    if (arg == "--in-place") {
        o.inPlace = true;
    } else if (arg.rfind("--in-place=", 0) == 0) {
        error = "backup suffixes are refused";
        return false;
    } else if (arg == "--quiet" || arg == "--silent") {
        o.quiet = true;
    } else if (arg == "--regexp-extended") {
        o.extended = true;
    } else if (arg == "--separate" || arg == "--unbuffered" || arg == "--posix") {
    } else if (arg.rfind("--expression=", 0) == 0) {
        // The prefix is 13 characters long; the rest, even if empty, is the script text.
        o.expressions.push_back(arg.substr(13));
    } else if (arg == "--expression") {
        // Moving k past the value keeps the loop in ParseArguments from reading it again as an
        // operand.
        if (++k >= args.size()) {
            error = "option requires an argument -- 'e'";
            return false;
        }
        o.expressions.push_back(args[k]);
    } else {
        error = "unknown or refused option: " + arg;
        return false;
    }
    return true;
}

// Walks a cluster of letters, so "-ne" sets quiet and then takes the next argument as an
// expression. An 'e' ends the walk because the rest of the cluster is its value.
bool ParseShortOptions(const std::string& arg, const std::vector<std::string>& args, size_t& k,
                       Options& o, std::string& error)
{
    for (size_t j = 1; j < arg.size(); ++j) {
        switch (arg[j]) {
        case 'n':
            o.quiet = true;
            break;
        case 'E':
        case 'r':
            o.extended = true;
            break;
        case 's':
        case 'u':
            break;
        case 'i':
            // Letters after 'i' would be a backup suffix, so 'i' has to come last: "-ni" is
            // accepted and "-in" is refused.
            if (j + 1 < arg.size()) {
                error = "backup suffixes are refused";
                return false;
            }
            o.inPlace = true;
            break;
        case 'e':
            if (j + 1 < arg.size()) {
                o.expressions.push_back(arg.substr(j + 1));
            } else if (++k < args.size()) {
                o.expressions.push_back(args[k]);
            } else {
                error = "option requires an argument -- 'e'";
                return false;
            }
            return true;
        default:
            error = std::string("unknown or refused option -- '") + arg[j] + "'";
            return false;
        }
    }
    return true;
}

} // namespace

bool ParseArguments(const std::vector<std::string>& args, Options& o, std::string& error)
{
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (size_t k = 0; k < args.size(); ++k) {
        const std::string& arg = args[k];
        // A lone "-" is too short to be an option and counts as an operand, as does everything
        // after "--".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg[1] == '-') {
            if (!ParseLongOption(arg, args, k, o, error))
                return false;
        } else if (!ParseShortOptions(arg, args, k, o, error)) {
            return false;
        }
    }
    size_t first = 0;
    // This can only be decided after the loop, since an -e may follow the operands.
    if (o.expressions.empty()) {
        if (operands.empty()) {
            error = "no script given";
            return false;
        }
        o.expressions.push_back(operands[0]);
        first = 1;
    }
    o.files.assign(operands.begin() + long(first), operands.end());
    // Checked after the script has been taken out: "-i s/a/b/" has one operand, which is the
    // script, and so no file.
    if (o.inPlace && o.files.empty()) {
        error = "no input files";
        return false;
    }
    for (const std::string& f : o.files) {
        if (f == "-" && !o.inPlace)
            continue;
        if (!IsConfinedName(f)) {
            error = "file name outside the current folder refused: " + f;
            return false;
        }
    }
    return true;
}

} // namespace sedstub
