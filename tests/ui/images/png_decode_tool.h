#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes an image file's bytes the way the skin loader does and returns its premultiplied
// B, G, R, A pixels, top row first. False when the loader refuses the bytes.
bool DecodeForCheck(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& pixels, int& width,
                    int& height);
