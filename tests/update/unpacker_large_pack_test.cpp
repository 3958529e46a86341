#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/crc32.h"
#include "unpacker_test_support_win.h"

namespace {

const uint32_t kBlock = 1u << 20;
const uint32_t kBlocksPerEntry = 16; // 16 MiB entries
const uint32_t kEntries = 96; // 1.5 GiB of entry data

void FillBlock(std::vector<uint8_t>& block, uint32_t entry, uint32_t index)
{
    std::memset(block.data(), int((entry * 31 + index * 7) & 0xFF), block.size());
    std::memcpy(block.data(), &entry, 4);
    std::memcpy(block.data() + 4, &index, 4);
}

void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}

std::string EntryName(uint32_t entry)
{
    return "data/pack" + std::to_string(entry / 10) + "/part" + std::to_string(entry) + ".bin";
}

// Hands a stored ZIP of 1.5 GiB to the unpacker in 1 MiB parts, as the download does, without
// ever holding more than one part.
class CPackFeeder {
public:
    CPackFeeder(CUnpackerThread& unpacker, const std::wstring& tmp)
        : m_unpacker(unpacker), m_tmp(tmp)
    {
    }

    bool Feed()
    {
        std::vector<uint8_t> block(kBlock);
        std::string directory;
        for (uint32_t e = 0; e < kEntries; ++e) {
            uint32_t crc = 0;
            for (uint32_t b = 0; b < kBlocksPerEntry; ++b) {
                FillBlock(block, e, b);
                crc = Crc32Continue(block.data(), block.size(), crc);
            }
            const std::string name = EntryName(e);
            const uint32_t size = kBlock * kBlocksPerEntry;
            std::string header;
            Put32(header, 0x04034B50);
            Put16(header, 10);
            Put16(header, 0);
            Put16(header, 0);
            Put32(header, 0);
            Put32(header, crc);
            Put32(header, size);
            Put32(header, size);
            Put16(header, uint32_t(name.size()));
            Put16(header, 0);
            header += name;
            Put32(directory, 0x02014B50);
            Put16(directory, 20);
            Put16(directory, 10);
            Put16(directory, 0);
            Put16(directory, 0);
            Put32(directory, 0);
            Put32(directory, crc);
            Put32(directory, size);
            Put32(directory, size);
            Put16(directory, uint32_t(name.size()));
            for (int i = 0; i < 4; ++i)
                Put16(directory, 0);
            Put32(directory, 0);
            Put32(directory, m_offset);
            directory += name;
            if (!Add(header.data(), uint32_t(header.size())))
                return false;
            for (uint32_t b = 0; b < kBlocksPerEntry; ++b) {
                FillBlock(block, e, b);
                if (!Add(block.data(), kBlock))
                    return false;
            }
        }
        const uint32_t directoryOffset = m_offset;
        const uint32_t directorySize = uint32_t(directory.size());
        Put32(directory, 0x06054B50);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, kEntries);
        Put16(directory, kEntries);
        Put32(directory, directorySize);
        Put32(directory, directoryOffset);
        Put16(directory, 0);
        return Add(directory.data(), uint32_t(directory.size()));
    }
    uint32_t Size() const { return m_offset; }

private:
    bool Add(const void* data, uint32_t length)
    {
        CBuffer chunk;
        if (chunk.Append(data, length) != length)
            return false;
        m_offset += length;
        return m_unpacker.addFilePart(m_tmp, &chunk, length);
    }

    CUnpackerThread& m_unpacker;
    std::wstring m_tmp;
    uint32_t m_offset = 0;
};

TEST(UnpackerLargePackTest, OnePointFiveGiBPackStaysBelow256MiBPeakWorkingSet)
{
    CScratchFolder scratch;
    const std::wstring root = scratch.Sub(L"install");
    const std::wstring tmp = scratch.Sub(L"pack.pkg");
    CreateDirectoryW(root.c_str(), nullptr);
    ULARGE_INTEGER freeBytes;
    if (GetDiskFreeSpaceExW(scratch.Path().c_str(), &freeBytes, nullptr, nullptr) &&
        freeBytes.QuadPart < (4ull << 30))
        GTEST_SKIP() << "needs 4 GiB of free disk space for the pack and its files";

    CRecordingUnpacker unpacker;
    unpacker.m_strTargetRoot = root;
    CPackFeeder feeder(unpacker, tmp);
    ASSERT_TRUE(feeder.Feed());
    uint32_t size = 0, crc = 0;
    ASSERT_TRUE(unpacker.QueryFile(tmp, size, crc));
    EXPECT_EQ(size, feeder.Size());
    EXPECT_GT(size, 1610612736u);

    ASSERT_TRUE(unpacker.Start());
    unpacker.EnqueuePackage(tmp);
    unpacker.Finish();
    EXPECT_EQ(unpacker.WaitFinished(900000), 0);

    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    ASSERT_TRUE(GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters));
    EXPECT_GT(counters.PeakWorkingSetSize, 0u);
    std::printf("peak working set: %u MiB\n", unsigned(counters.PeakWorkingSetSize >> 20));
    EXPECT_LT(counters.PeakWorkingSetSize, SIZE_T(256) << 20)
        << "peak working set " << (counters.PeakWorkingSetSize >> 20) << " MiB";

    std::vector<uint8_t> expected(kBlock), got(kBlock);
    for (uint32_t e : {0u, 47u, kEntries - 1}) {
        const std::string name = EntryName(e);
        std::wstring path = root + L"\\" + std::wstring(name.begin(), name.end());
        for (wchar_t& c : path)
            if (c == L'/')
                c = L'\\';
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << name;
        LARGE_INTEGER fileSize;
        GetFileSizeEx(h, &fileSize);
        EXPECT_EQ(uint64_t(fileSize.QuadPart), uint64_t(kBlock) * kBlocksPerEntry);
        LARGE_INTEGER at;
        at.QuadPart = int64_t(kBlock) * (kBlocksPerEntry - 1);
        SetFilePointerEx(h, at, nullptr, FILE_BEGIN);
        DWORD read = 0;
        ReadFile(h, got.data(), kBlock, &read, nullptr);
        CloseHandle(h);
        FillBlock(expected, e, kBlocksPerEntry - 1);
        EXPECT_EQ(read, kBlock);
        EXPECT_TRUE(got == expected) << name;
    }
    unpacker.Cancel();
    unpacker.Stop(5000);
}

} // namespace
