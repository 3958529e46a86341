/*
 * Small file and text helpers for the archive tests, all inline so that several test sources can
 * include them without duplicate definitions.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Helpers shared by the archive tests.
namespace archive_test {

// A file that cannot be opened gives the same empty result as an empty one; FileExists tells the
// two apart.
inline std::vector<uint8_t> ReadFileBytes(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

inline bool FileExists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return false;
    std::fclose(f);
    return true;
}

inline std::vector<uint8_t> Bytes(const std::string& text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline std::string Repeat(const std::string& text, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += text;
    return out;
}

inline std::string DataPath(const std::string& name)
{
    // LAUNCHER_SOURCE_DIR must be defined by the build as a string.
    return std::string(LAUNCHER_SOURCE_DIR) + "/tests/update/data/" + name;
}

} // namespace archive_test
