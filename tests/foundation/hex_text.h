#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/buffer.h"

// Hexadecimal text of the cipher tests' vectors, both ways.
inline std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

inline std::string HexOf(const CBuffer& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < b.Size(); ++i) {
        out += digits[b.Data()[i] >> 4];
        out += digits[b.Data()[i] & 15];
    }
    return out;
}
