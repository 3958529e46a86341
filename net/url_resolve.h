#pragma once
// Resolution of a URL reference (a redirect's Location) against the URL it was received for.
#include <string>

namespace NetEx {

// RFC 3986 section 5.2: absolute references are returned with their dot segments removed;
// relative ones ("/x", "x", "../x", "?q", "//host/x") are resolved against base.
std::string ResolveUrlReference(const std::string& base, const std::string& reference);

std::string RemoveDotSegments(const std::string& path);

} // namespace NetEx
