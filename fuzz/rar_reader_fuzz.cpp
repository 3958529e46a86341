// RarReader over arbitrary bytes: open and extract every entry, then look a name up.
#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return 0;
    RarReader reader;
    // Corrupt data may decode up to the size its header states; keep each run short.
    reader.SetMaxEntrySize(4u << 20);
    if (!reader.Open(std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size))))
        return 0;
    for (int i = 0; i < 1000; ++i) {
        if (!reader.ExtractNext() || reader.CurrentName().empty())
            break;
    }
    RarReader finder;
    finder.SetMaxEntrySize(4u << 20);
    if (finder.Open(std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size))))
        finder.FindFile("update.xml");
    return 0;
}
