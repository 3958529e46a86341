/*
 * Fetches a theme file's bytes from the archive store, preferring the name with the current
 * language prefix over the plain one.
 */
#include "ui/images/theme_image_lookup.h"

#include "update/archive/archive_helper_rar.h"
#include "update/archive/singleton_ptr.h"

std::string g_themePath;

// Path "ui\btn.png" with prefix "en_" gives "ui\en_btn.png"; an empty prefix returns the path
// unchanged.
std::string LocalizedImageName(const std::string& path, const std::string& prefix)
{
    const size_t slash = path.rfind('\\');
    const size_t at = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, at) + prefix + path.substr(at);
}

std::string LocalizedImageName(const std::string& path)
{
    return LocalizedImageName(path, g_langImagePrefix);
}

bool FindThemeImageFile(const std::string& name, std::vector<uint8_t>& bytes)
{
    singleton_ptr<CArchiveHelperRar> store;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!store->GetFile(g_themePath + LocalizedImageName(name), &data, &size) &&
        !store->GetFile(g_themePath + name, &data, &size))
        return false;
    bytes.assign(data, data + size);
    // The store's buffer is released here, so bytes must have its copy by now.
    CArchiveHelperRar::FreeFile(data);
    return true;
}
