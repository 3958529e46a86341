/*
 * Decides by string checks alone which archive entries count as fonts and which names may become
 * files.
 */
#include "ui/fonts/font_entry_rules.h"

bool IsFontEntry(const std::string& storedPath, const std::string& prefix, std::string& name)
{
    if (storedPath.size() < 2 || storedPath.find('\\', 1) == std::string::npos)
        return false;
    if (storedPath.compare(0, prefix.size(), prefix) != 0)
        return false;
    name = storedPath.substr(prefix.size());
    return true;
}

bool IsPlainFontFileName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (char c : name) {
        // Made unsigned because, where char is signed, bytes from 0x80 up would be negative and
        // count as control characters.
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/' || c == ':' || byte < 0x20)
            return false;
    }
    // Trailing dots and blanks are dropped by the system and would name another file.
    char last = name.back();
    return last != '.' && last != ' ';
}
