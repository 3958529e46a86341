#pragma once

#include "update/archive/singleton_ptr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The theme archive (a RAR archive in the program's resources), unpacked once into memory
// and looked up by path. Shared through singleton_ptr<CArchiveHelperRar>; UI thread only.
class CArchiveHelperRar {
public:
    // Unpacks every file of the archive, replacing what was loaded before. False for empty
    // input, a refused archive or a damaged entry (the entries before it stay loaded).
    bool Load(const void* data, uint32_t size);
    // Copies the entry at path into a new block (new[]), releasing the block *data held
    // before; the caller releases it with FreeFile. False when absent, outputs untouched.
    bool GetFile(const std::string& path, uint8_t** data, uint32_t* size) const;
    static void FreeFile(uint8_t* data);

    // Folding of "..", one leading "\" removed; "/" is no separator. Empty for a path of
    // 1024 characters or more.
    static std::string NormalisePath(const std::string& path);

    size_t FileCount() const { return m_files.size(); }
    // Every stored path, in the store's order.
    std::vector<std::string> Paths() const
    {
        std::vector<std::string> paths;
        for (const auto& entry : m_files)
            paths.push_back(entry.first);
        return paths;
    }

private:
    std::map<std::string, std::vector<uint8_t>> m_files;
};
