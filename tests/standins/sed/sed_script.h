#pragma once
// The editing script of the sed stand-in: only substitutions, several per script.
#include <regex>
#include <string>
#include <vector>

namespace sedstub {

struct Substitution {
    std::regex pattern;
    bool reuseLastPattern = false; // "s//x/" takes the pattern used before it
    std::string replacement; // raw replacement text, escapes still in place
    bool global = false;
    unsigned occurrence = 1; // replace the Nth match (and all after it with "g")
    bool print = false;
    int groupCount = 0;
};

struct Script {
    std::vector<Substitution> commands;
};

// Joins the expressions with newlines as sed does and parses them; false with a message on
// anything outside substitution (other commands, file writing, running programs).
bool ParseScript(const std::vector<std::string>& expressions, bool extended, Script& script,
                 std::string& error);

// Turns a basic regular expression with the common extensions (\+, \?, \n, \t) into the
// POSIX basic grammar of the C++ library; false for constructs the stand-in does not support.
bool TranslateBasicRegex(const std::string& in, std::string& out, std::string& error);

// The same expression in the extended grammar (used when it has no back-references, which also
// gives "\|" alternation).
bool TranslateBasicToExtended(const std::string& in, std::string& out, std::string& error);

} // namespace sedstub
