/*
 * Connects the program's resources to DecodePlaceholder: it loads the bytes by type and id and
 * returns the decoded value.
 */
#include "launcher/placeholders_win.h"

#include <cstdint>

#include "foundation/system_win.h"
#include "launcher/placeholders.h"

std::string ReadPlaceholder(const char* type, int id, const char* marker)
{
    size_t size = 0;
    const void* data = LoadResourceData(type, id, &size);
    if (!data)
        return std::string();
    return DecodePlaceholder(static_cast<const uint8_t*>(data), size, marker);
}
