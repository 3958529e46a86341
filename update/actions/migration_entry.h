#pragma once
#include <string>

// One older installation to rename at start-up (from the launcher configuration's migrations).
struct MigrationEntry {
    std::string shortName;
    std::string fullName;
    std::string regPath;
    std::string iconName;
};
