#include "foundation/path_rules.h"

bool GetPackageFileKind(const std::string& path, bool& isPackage, bool& isPkg)
{
    if (path.size() < 4)
        return false;
    size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string extension = path.substr(dot);
    isPkg = extension == ".pkg";
    isPackage = isPkg || extension == ".bin";
    return true;
}

void ReplaceAll(std::string& text, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
}
