// applist.dat: the applications registered from the build description.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/app_list_record.h"
#include "foundation/path_rules.h"

// Fills a record; false (record left all zero) when a text does not fit its field.
bool MakeAppListRecord(const std::u16string& name, const std::u16string& exec,
                       AppListRecord& record);
std::u16string RecordText(const char16_t* field, size_t capacity);

// Serialises records in order, one 652-byte block each.
std::string SerializeAppList(const std::vector<AppListRecord>& records);
// False when the byte count is not a multiple of the record size.
bool ParseAppList(const std::string& bytes, std::vector<AppListRecord>& records);

// Reads folder\applist.dat: a missing file gives an empty list and true; a file whose size is
// not a multiple of 652 is deleted and gives false with the list unchanged.
bool LoadAppListFile(const std::u16string& folder, std::vector<AppListRecord>& records);

// Names from the build description that become shortcut names and program paths are checked
// with IsSinglePathComponent and IsConfinedRelativePath (foundation/path_rules.h).
