#pragma once

#include <windows.h>

#include <string>

#include "foundation/install_dirs_rules.h"

// The up to ten install folders kept in HKLM\<regPath>\Install ("Directory",
// "Directory1".."Directory9"). Reading needs only read rights; unusable values are
// repaired (rewritten empty) where write rights allow. A registry link anywhere on the way,
// the "Install" subkey included, is neither read nor written through.
class CInstallDirs {
public:
    CInstallDirs();
    ~CInstallDirs();

    CInstallDirs(const CInstallDirs&) = delete;
    CInstallDirs& operator=(const CInstallDirs&) = delete;

    // Opens root\regPath (nothing is created); true when the key is open.
    bool Open(const std::wstring& regPath, HKEY root = HKEY_LOCAL_MACHINE);
    void Close();
    bool IsOpened() const { return m_opened; }

    // Refreshes the ten entries from the registry.
    void Read();
    // The first entry that counts as an installation, or the empty text.
    std::wstring GetFirst();
    // Index of the entry equal to the (normalised) folder ignoring case, or -1.
    int Find(const std::wstring& folder);

    // Writes all ten entries; creates the product key when it is not open.
    void Write();
    // Empties the first entry equal to the folder and writes the list; true when the
    // folder is no longer listed.
    bool Remove(const std::wstring& folder);
    // Empties entries that are too short or whose folder is gone or empty, then writes.
    void DropMissing();

    const std::wstring& Entry(int index) const { return m_entries[index]; }
    void SetEntry(int index, const std::wstring& folder) { m_entries[index] = folder; }

private:
    bool OpenProductKey();
    void RepairValue(const std::wstring& name);

    HKEY m_key = nullptr;
    HKEY m_root = HKEY_LOCAL_MACHINE;
    std::wstring m_regPath;
    std::wstring m_entries[kInstallDirCount];
    bool m_opened = false;
};
