/*
 * Keeps the set of installed add packages in memory and mirrors it in a file of fixed-size
 * records, each holding one zero-padded name. Load fills the set from the file, Add looks a name
 * up and stores it when new, and Save writes the file. Load and Save return false while no path
 * has been set.
 */
#include "update/data/addpkg_file.h"

#include <cstring>
#include <string>

#include "update/data/local_file.h"

bool MakeAddPkgRecord(const std::u16string& name, uint8_t record[kAddPkgRecordSize])
{
    std::memset(record, 0, kAddPkgRecordSize);
    // 128 / 2 - 1 = 63 characters, so a full record still ends in a zero unit, where RecordName
    // stops.
    if (name.size() > kAddPkgRecordSize / 2 - 1)
        return false;
    for (size_t i = 0; i < name.size(); ++i) {
        record[2 * i] = static_cast<uint8_t>(name[i] & 0xFF);
        record[2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
    }
    return true;
}

namespace {

std::u16string RecordName(const char* record)
{
    std::u16string name;
    for (size_t i = 0; i < kAddPkgRecordSize / 2; ++i) {
        const char16_t c = static_cast<char16_t>(static_cast<uint8_t>(record[2 * i]) |
                                                 static_cast<uint8_t>(record[2 * i + 1]) << 8);
        if (c == 0)
            break;
        name.push_back(c);
    }
    return name;
}

// The whole records of the file; a record cut short by a crash is left out.
std::string WholeRecords(const std::u16string& path)
{
    std::string bytes;
    if (!ReadWholeLocalFile(path, bytes))
        bytes.clear();
    // Cuts to a record boundary: 300 bytes become 256, so a record appended by Save starts where
    // Load will look for it.
    bytes.resize(bytes.size() - bytes.size() % kAddPkgRecordSize);
    return bytes;
}

} // namespace

bool CAddPkg::Load()
{
    if (m_addPkgPath.empty())
        return false;
    m_addPkgNames.clear();
    if (!LocalFileExists(m_addPkgPath))
        return true;
    const std::string bytes = WholeRecords(m_addPkgPath);
    for (size_t offset = 0; offset < bytes.size(); offset += kAddPkgRecordSize)
        m_addPkgNames.insert(RecordName(bytes.data() + offset));
    return true;
}

bool CAddPkg::Save(const std::u16string& name)
{
    if (m_addPkgPath.empty())
        return false;
    uint8_t record[kAddPkgRecordSize];
    std::string bytes;
    if (!name.empty()) {
        // The file's records in their order, then the new one; the file is replaced whole, so
        // a crash leaves it as it was or with the record added.
        if (!MakeAddPkgRecord(name, record))
            return false;
        bytes = WholeRecords(m_addPkgPath);
        bytes.append(reinterpret_cast<char*>(record), sizeof record);
    } else {
        // Rebuilds the file in the set's sorted order, leaving out names too long for a record.
        for (const std::u16string& known : m_addPkgNames) {
            if (MakeAddPkgRecord(known, record))
                bytes.append(reinterpret_cast<char*>(record), sizeof record);
        }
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
