#include "update/data/addpkg_file.h"

#include <cstring>
#include <string>

#include "update/data/local_file.h"

bool MakeAddPkgRecord(const std::u16string& name, uint8_t record[kAddPkgRecordSize])
{
    std::memset(record, 0, kAddPkgRecordSize);
    if (name.size() > kAddPkgRecordSize / 2 - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        record[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
        record[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    return true;
}

bool CAddPkg::Load()
{
    if (m_addPkgPath.empty())
        return false;
    m_addPkgNames.clear();
    if (!LocalFileExists(m_addPkgPath))
        return true;
    std::string bytes;
    if (!ReadWholeLocalFile(m_addPkgPath, bytes) || bytes.size() % kAddPkgRecordSize != 0)
        return true;
    for (size_t offset = 0; offset < bytes.size(); offset += kAddPkgRecordSize) {
        std::u16string name;
        for (size_t i = 0; i < kAddPkgRecordSize / 2; ++i) {
            const char16_t c =
                static_cast<char16_t>(static_cast<uint8_t>(bytes[offset + 2 * i]) |
                                      static_cast<uint8_t>(bytes[offset + 2 * i + 1]) << 8);
            if (c == 0)
                break;
            name.push_back(c);
        }
        m_addPkgNames.insert(name);
    }
    return true;
}

bool CAddPkg::Save(const std::u16string& name)
{
    if (m_addPkgPath.empty())
        return false;
    uint8_t record[kAddPkgRecordSize];
    if (!name.empty()) {
        const int64_t size = LocalFileSize(m_addPkgPath);
        if (size > 0 && size % static_cast<int64_t>(kAddPkgRecordSize) != 0)
            return true;
        if (!MakeAddPkgRecord(name, record))
            return false;
        return AppendLocalFile(m_addPkgPath, record, sizeof record);
    }
    std::string bytes;
    for (const std::u16string& known : m_addPkgNames) {
        if (MakeAddPkgRecord(known, record))
            bytes.append(reinterpret_cast<char*>(record), sizeof record);
    }
    return ReplaceLocalFile(m_addPkgPath, bytes.data(), bytes.size());
}

bool CAddPkg::Add(const std::u16string& name, bool testOnly)
{
    if (m_addPkgNames.count(name))
        return true;
    if (!testOnly) {
        m_addPkgNames.insert(name);
        Save(name);
    }
    return false;
}
