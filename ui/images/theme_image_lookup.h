#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The theme folder inside the theme archive, ending with "\" (set by the controller from the
// launcher configuration). UI thread only.
extern std::string g_themePath;
// The current language's code and "_" (empty before a language is chosen); defined with the
// language table (ui/lang).
extern std::string g_langImagePrefix;

// path with prefix inserted in front of its file-name part (after the last "\", or at the
// start when there is none).
std::string LocalizedImageName(const std::string& path, const std::string& prefix);
std::string LocalizedImageName(const std::string& path);

// Looks a skin file up in the theme archive store: first g_themePath + the localized name,
// then g_themePath + name. False when neither exists (bytes untouched).
bool FindThemeImageFile(const std::string& name, std::vector<uint8_t>& bytes);
