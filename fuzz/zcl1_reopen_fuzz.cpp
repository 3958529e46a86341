// The ZCL1 reopen walk over arbitrary file bytes: OpenCiphered patches or rotates whatever it
// finds, then one write and a close must leave a readable chain.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "foundation/connection_log.h"

namespace {

std::string Folder()
{
    static const std::string folder = [] {
        char name[] = "/tmp/zcl1_fuzz_XXXXXX";
        const char* made = mkdtemp(name);
        return std::string(made ? made : "/tmp");
    }();
    return folder;
}

void RemoveRotated(const std::string& path)
{
    for (int n = 0; n < 100; ++n) {
        char suffix[8];
        std::snprintf(suffix, sizeof suffix, ".%03d", n);
        std::remove((path + suffix).c_str());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string path = Folder() + "/conn.log";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    static const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    {
        CCypherLog log;
        if (log.OpenCiphered(path.c_str(), key, sizeof key, 64)) {
            log.Write(data, static_cast<uint32_t>(size < 300 ? size : 300));
            log.Close();
        }
    }
    RemoveRotated(path);
    std::remove(path.c_str());
    return 0;
}
