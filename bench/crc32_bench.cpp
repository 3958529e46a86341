// Crc32Continue throughput over 64 MiB against zlib's crc32() in the same run.
#include <zlib.h>

#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_timer.h"
#include "foundation/crc32.h"

// Fills 64 MiB from a generator with a fixed seed, so every run hashes the same bytes, and times
// Crc32Continue and zlib over it in equal pieces. Both chain the CRC from piece to piece, starting
// at 0. Differing results end the program with 1 before any ratio is printed.
int main()
{
    const size_t kSize = 64u << 20;
    const size_t kPiece = 1u << 20; // the update engine feeds files in pieces
    std::vector<unsigned char> data(kSize);
    std::mt19937 random(1);
    for (auto& b : data)
        b = static_cast<unsigned char>(random());

    // Writes to a volatile must be carried out, which keeps the compiler from dropping the timed
    // work.
    volatile uint32_t sink = 0;
    uint32_t ours = 0;
    uint32_t reference = 0;
    double oursSeconds = bench::BestSeconds([&] {
        uint32_t crc = 0;
        for (size_t pos = 0; pos < kSize; pos += kPiece)
            crc = Crc32Continue(data.data() + pos, kPiece, crc);
        ours = crc;
        sink = crc;
    });
    double zlibSeconds = bench::BestSeconds([&] {
        uLong crc = 0;
        for (size_t pos = 0; pos < kSize; pos += kPiece)
            crc = crc32(crc, data.data() + pos, static_cast<uInt>(kPiece));
        reference = static_cast<uint32_t>(crc);
        sink = reference;
    });
    (void)sink;
    if (ours != reference) {
        std::printf("CRC mismatch: ours %08x, zlib %08x\n", ours, reference);
        return 1;
    }
    bench::ReportRatio("Crc32Continue over 64 MiB", kSize, oursSeconds, zlibSeconds, "zlib crc32");
    return 0;
}
