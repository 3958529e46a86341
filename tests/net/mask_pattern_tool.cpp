// Runs the log mask's pattern replacement for the reference check: each input line holds the
// pattern, the replacement and the text, each as "x" and its bytes in hexadecimal, separated by
// spaces; each output line holds "=" and the result in hexadecimal, or "refused".
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "net/mask_pattern.h"

namespace {

std::string FromHex(const std::string& hex)
{
    std::string out;
    for (size_t i = 1; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

std::string ToHex(const std::string& bytes)
{
    std::string out;
    char pair[3];
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

} // namespace

int main()
{
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream fields(line);
        std::string pattern, replacement, text;
        fields >> pattern >> replacement >> text;
        std::string out;
        if (NetEx::ReplaceMatches(FromHex(text), FromHex(pattern), FromHex(replacement), out))
            std::cout << "=" << ToHex(out) << "\n";
        else
            std::cout << "refused\n";
    }
    return 0;
}
