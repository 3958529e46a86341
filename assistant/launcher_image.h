// What a launcher program file says about itself: the product key named in the configuration
// it carries (the launcher's "ZIP" resource 130, a RAR theme archive whose config.xml names it in
// common/regPath). Read from the file's bytes, without loading the program. No Windows calls.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The product key of every language version of the configuration resource in a program image,
// in the image's order. Empty when the image is no program, has no such resource, or a version
// cannot be read (an archive without config.xml, a configuration without common/regPath).
std::vector<std::string> LauncherImageRegPaths(const std::string& image);

// The data of every language version of the resource of type typeName (a name, compared
// without case as the system's resource lookup does) and number id: offset and size in the
// image. Empty when the image is malformed or has none.
struct ImageRange {
    size_t offset;
    size_t size;
};
std::vector<ImageRange> FindImageResources(const std::string& image, const std::string& typeName,
                                           unsigned id);
