#pragma once

#include <string>

// The value of a placeholder resource of this program (see placeholders.h); empty when the
// resource is missing or does not begin with the marker.
std::string ReadPlaceholder(const char* type, int id, const char* marker);
