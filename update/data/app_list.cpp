/*
 * Converts the application list between text, fixed-size records and the bytes of its file.
 * MakeAppListRecord and RecordText translate single entries, SerializeAppList and ParseAppList
 * whole lists, and LoadAppListFile combines the file reading with the parsing.
 */
#include "update/data/app_list.h"

#include <cstring>

#include "foundation/state_files.h"
#include "update/data/local_file.h"

namespace {

bool CopyField(const std::u16string& text, char16_t* field, size_t capacity)
{
    std::memset(field, 0, capacity * sizeof(char16_t));
    // With capacity 65 the longest accepted text has 63 characters; with 261 it has 259.
    if (text.size() > capacity - 2)
        return false; // room for at least one terminating zero
    std::memcpy(field, text.data(), text.size() * sizeof(char16_t));
    return true;
}

} // namespace

bool MakeAppListRecord(const std::u16string& name, const std::u16string& exec,
                       AppListRecord& record)
{
    std::memset(&record, 0, sizeof record);
    if (!CopyField(name, record.Name, 65) || !CopyField(exec, record.Exec, 261)) {
        // The name may already be copied when exec turns out too long, so the record is cleared
        // again.
        std::memset(&record, 0, sizeof record);
        return false;
    }
    return true;
}

std::u16string RecordText(const char16_t* field, size_t capacity)
{
    size_t n = 0;
    // The capacity bound ends the scan in a field that has no terminating zero.
    while (n < capacity && field[n])
        ++n;
    return std::u16string(field, n);
}

std::string SerializeAppList(const std::vector<AppListRecord>& records)
{
    std::string bytes;
    bytes.reserve(records.size() * sizeof(AppListRecord));
    for (const AppListRecord& r : records)
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    return bytes;
}

bool ParseAppList(const std::string& bytes, std::vector<AppListRecord>& records)
{
    if (bytes.size() % sizeof(AppListRecord) != 0)
        return false;
    // Reached only after the size check, so a rejected file leaves the caller's list as it was.
    records.resize(bytes.size() / sizeof(AppListRecord));
    if (!bytes.empty())
        std::memcpy(records.data(), bytes.data(), bytes.size());
    return true;
}

bool LoadAppListFile(const std::u16string& folder, std::vector<AppListRecord>& records)
{
    const std::u16string path = folder + u"\\" + StateFileName(StateFile::kAppList);
    if (!LocalFileExists(path)) {
        records.clear();
        return true;
    }
    std::string bytes;
    if (!ReadWholeLocalFile(path, bytes))
        return false;
    if (!ParseAppList(bytes, records)) {
        DeleteLocalFile(path);
        return false;
    }
    return true;
}
