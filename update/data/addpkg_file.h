// addpkg.dat: the optional "add" packages that are installed.
#pragma once
#include <cstdint>
#include <set>
#include <string>

constexpr size_t kAddPkgRecordSize = 128;

// Zero-fills the 128-byte record and copies the name as UTF-16LE; false (record all zero) when
// the name has more than 63 characters.
bool MakeAddPkgRecord(const std::u16string& name, uint8_t record[kAddPkgRecordSize]);

class CAddPkg {
public:
    void SetAddPkgPath(const std::u16string& path) { m_addPkgPath = path; }
    const std::u16string& AddPkgPath() const { return m_addPkgPath; }
    const std::set<std::u16string>& AddPkgNames() const { return m_addPkgNames; }

    // Reads the names of the file's whole records (a record cut short is left out); a missing
    // file gives an empty set.
    bool Load();
    // A name adds its record after the file's whole records; an empty name writes the file from
    // the whole set. Either way the file is replaced whole.
    bool Save(const std::u16string& name);
    // True when the name was already known; otherwise, unless testOnly, adds and saves it.
    bool Add(const std::u16string& name, bool testOnly);

protected:
    std::u16string m_addPkgPath;
    std::set<std::u16string> m_addPkgNames;
};
