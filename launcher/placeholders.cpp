/*
 * Extracts texts from a marked block of bytes. Both decoders ask FieldStart for the offset behind
 * the marker and copy bytes up to a NUL or the end of the data; without the marker the offset
 * equals size, so their loops do not run.
 */
#include "launcher/placeholders.h"

#include <cstring>

namespace {

// Offset of the value field, or size when the marker is missing.
size_t FieldStart(const uint8_t* data, size_t size, const char* marker)
{
    // The NUL is compared too, so a longer text that merely starts like the marker does not match.
    size_t markerSize = std::strlen(marker) + 1;
    if (!data || size < markerSize || std::memcmp(data, marker, markerSize) != 0)
        return size;
    return markerSize;
}

} // namespace

std::string DecodePlaceholder(const uint8_t* data, size_t size, const char* marker)
{
    size_t pos = FieldStart(data, size, marker);
    std::string value;
    while (pos < size && data[pos] != 0)
        value.push_back(static_cast<char>(data[pos++]));
    return value;
}

std::vector<std::string> DecodePlaceholderList(const uint8_t* data, size_t size, const char* marker)
{
    std::vector<std::string> values;
    size_t pos = FieldStart(data, size, marker);
    while (pos < size && data[pos] != 0) {
        std::string value;
        while (pos < size && data[pos] != 0)
            value.push_back(static_cast<char>(data[pos++]));
        ++pos; // its NUL
        values.push_back(value);
    }
    return values;
}
