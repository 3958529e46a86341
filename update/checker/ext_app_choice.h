// One extra application offered to the user.
#pragma once
#include <string>

struct ExtAppChoice {
    std::u16string name;
    std::u16string help;
    std::u16string exec;
    std::u16string cmdl;
    bool chosen = false;
    bool launched = false;
};
