#include "foundation/install_dirs_rules.h"

std::u16string InstallDirValueName(int index)
{
    std::u16string name = u"Directory";
    if (index >= 1 && index <= 9)
        name.push_back(static_cast<char16_t>(u'0' + index));
    return name;
}

bool IsUsableInstallDirValue(uint32_t type, const uint8_t* data, size_t byteCount)
{
    const uint32_t regSz = 1;
    const uint32_t regExpandSz = 2;
    if (type != regSz && type != regExpandSz)
        return false;
    if (byteCount == 0)
        return true;
    if (byteCount % 2 != 0 || !data)
        return false;
    return data[byteCount - 2] == 0 && data[byteCount - 1] == 0;
}
