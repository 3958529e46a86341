// String tables over arbitrary bytes: loading, the count check against the first table, the
// format checks and every lookup.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/lang/launcher_lang_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FreeLanguageTable();
    if (LoadLanguageBytes(data, static_cast<uint32_t>(size), "A", "a", "", 1, nullptr)) {
        // The same bytes again: same count, accepted; then look every string up.
        LoadLanguageBytes(data, static_cast<uint32_t>(size), "B", "b", "", 2, nullptr);
        const int32_t count = static_cast<int32_t>(g_pLangTable->Current()->StringCount());
        for (int32_t i = -1; i <= count && i < 512; ++i)
            GetLangStringU16(i);
    }
    FreeLanguageTable();
    return 0;
}
