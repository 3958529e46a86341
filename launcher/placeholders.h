#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A placeholder resource: the marker text, its NUL, then a fixed value field. The value is
// the NUL-terminated text at the start of the field, bounded by the field; empty when the
// data does not begin with the marker.
std::string DecodePlaceholder(const uint8_t* data, size_t size, const char* marker);
// The SERVER_URL field: NUL-terminated texts one after another, ended by an empty one.
std::vector<std::string> DecodePlaceholderList(const uint8_t* data, size_t size,
                                               const char* marker);
