/*
 * Unpacks an archive into a map from entry name to bytes and hands out copies of single entries.
 * Names are stored as the reader gives them and only the requested path is normalised, so a lookup
 * must match the stored name exactly, letter case included. Blocks come from new[] and have to go
 * back through FreeFile.
 */
#include "update/archive/archive_helper_rar.h"

#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

#include <cstring>
#include <new>

namespace {

const size_t kMaxPathLength = 1023;

} // namespace

bool CArchiveHelperRar::Load(const void* data, uint32_t size)
{
    // Null or empty input returns before the map is cleared, so the earlier content stays.
    if (data == nullptr || size == 0)
        return false;
    m_files.clear();
    // The stream takes a signed 32-bit length, which a larger size would turn negative.
    if (size > 0x7FFFFFFFu)
        return false;
    try {
        RarReader reader;
        if (!reader.Open(std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size))))
            return false;
        for (;;) {
            if (!reader.ExtractNext())
                return false;
            const std::string& name = reader.CurrentName();
            // An empty name after a successful step marks the end of the archive and is the only
            // way to true.
            if (name.empty())
                return true;
            if (name.back() == '\\')
                continue;
            const CBuffer& out = reader.Output();
            const uint8_t* bytes = out.Data();
            m_files[name] =
                bytes ? std::vector<uint8_t>(bytes, bytes + out.Size()) : std::vector<uint8_t>();
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string CArchiveHelperRar::NormalisePath(const std::string& path)
{
    if (path.size() > kMaxPathLength)
        return std::string();
    std::vector<std::string> kept;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        const std::string part =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // "a\b\..\c" becomes "a\c". With nothing left to drop, ".." is ignored, so "..\a" gives
        // "a".
        if (part == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else {
            kept.push_back(part);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    std::string joined;
    for (size_t i = 0; i < kept.size(); ++i) {
        if (i > 0)
            joined.push_back('\\');
        joined += kept[i];
    }
    if (!joined.empty() && joined[0] == '\\')
        joined.erase(0, 1);
    return joined;
}

bool CArchiveHelperRar::GetFile(const std::string& path, uint8_t** data, uint32_t* size) const
{
    if (data == nullptr)
        return false;
    const std::string key = NormalisePath(path);
    if (key.empty())
        return false;
    auto it = m_files.find(key);
    if (it == m_files.end())
        return false;
    uint8_t* block = new (std::nothrow) uint8_t[it->second.size() + 1];
    if (block == nullptr)
        return false;
    if (!it->second.empty())
        std::memcpy(block, it->second.data(), it->second.size());
    // *data must be null or a block from an earlier call. It is released only once the new block
    // is filled, so a failure leaves the caller's old block valid.
    FreeFile(*data);
    *data = block;
    if (size != nullptr)
        *size = static_cast<uint32_t>(it->second.size());
    return true;
}

void CArchiveHelperRar::FreeFile(uint8_t* data)
{
    delete[] data;
}
