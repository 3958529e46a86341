// CZipFile over arbitrary bytes: open, look up, and extract every entry.
#include "update/archive/simple_mem_read_stream.h"
#include "update/archive/zip_file.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    CZipFile zip;
    if (zip.Open(std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size))) !=
        kZipOk)
        return 0;
    for (int i = 0; i < zip.GetEntryCount(); ++i) {
        int index = -1;
        zip.Find(zip.GetEntryName(i), &index);
        const int64_t entrySize = zip.GetEntrySize(i);
        // The caller sizes the buffer from the directory; keep the fuzzer's memory modest.
        if (entrySize < 0 || entrySize > (16 << 20))
            continue;
        std::vector<uint8_t> out(static_cast<size_t>(entrySize) + 1);
        zip.Extract(i, out.data());
    }
    return 0;
}
