#pragma once
// Applies a parsed script to text, line by line.
#include <string>

#include "sed_script.h"

namespace sedstub {

class Editor {
public:
    Editor(const Script& script, bool quiet) : m_script(script), m_quiet(quiet) {}

    // Edits one whole input; lines end with "\n" or "\r\n" (kept as read) and the last line may
    // have no end. moreFollows: another input is appended after this one in the same stream.
    std::string EditText(const std::string& text, bool moreFollows = false);

    // Applies every substitution to one line without its end; true when it printed it itself.
    void EditLine(std::string& line, std::string& extraOutput, const std::string& lineEnd);

private:
    bool Substitute(Substitution& cmd, std::string& line);
    std::string Expand(const Substitution& cmd, const std::smatch& m) const;

    Script m_script;
    bool m_quiet;
    const std::regex* m_lastPattern = nullptr;
};

} // namespace sedstub
