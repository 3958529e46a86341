#pragma once
// Command line of the sed stand-in.
#include <string>
#include <vector>

namespace sedstub {

struct Options {
    bool inPlace = false;
    bool quiet = false;
    bool extended = false;
    std::vector<std::string> expressions;
    std::vector<std::string> files;
};

// Accepts -i/--in-place (without a backup suffix), -e/--expression, -n, -E/-r, -s, -u and "--";
// the first operand is the script when no -e was given.
bool ParseArguments(const std::vector<std::string>& args, Options& options, std::string& error);

// A file operand must be a relative name inside the current folder: no drive, no ':', no root,
// no ".." and no empty component.
bool IsConfinedName(const std::string& name);

} // namespace sedstub
