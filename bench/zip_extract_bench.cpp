// CZipFile extracting a 64 MiB deflated member from memory, against plain zlib inflate of the
// same raw deflate stream in the same run. The memory streams (the caller's private copies of
// the archive) are made before the clock starts: the figure is Open, Find and Extract.
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "bench/bench_timer.h"
#include "update/archive/simple_mem_read_stream.h"
#include "update/archive/zip_file.h"

namespace {

// Low byte first, as ZIP stores its numbers: 0x04034B50, written through Put32, becomes the bytes
// 50 4B 03 04.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Text-like data that deflates to about a third, as game files often do.
std::vector<uint8_t> MakeData(size_t size)
{
    std::vector<uint8_t> data(size);
    // The fixed seed makes the data the same in every run, so figures from different runs describe
    // the same work.
    std::mt19937 random(7);
    const char* words[] = {"launcher ",     "update ", "theme ", "skin ",
                           "<file name=\"", "\"/>\n",  "crc=",   "size="};
    size_t pos = 0;
    while (pos < size) {
        const char* w = words[random() % 8];
        for (size_t i = 0; w[i] && pos < size; ++i)
            data[pos++] = static_cast<uint8_t>(w[i]);
        // One varying character from '0' (48) to 'z' (48 + 74 = 122) follows each word and breaks
        // up the repetition. The bound is tested again because the word may just have filled the
        // buffer.
        if (pos < size)
            data[pos++] = static_cast<uint8_t>('0' + random() % 75);
    }
    return data;
}

std::vector<uint8_t> RawDeflate(const std::vector<uint8_t>& input)
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // Negative window bits give a raw stream without zlib header or trailer, which is the form a
    // ZIP member holds. The inflateInit2 call in main must use the same sign.
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // With deflateBound's worst-case size, a single deflate call with Z_FINISH can complete the
    // stream; total_out then trims the buffer.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Lays out a one-member archive: local header, name, data, central directory entry, end record.
// The checksum fields stay zero, so the content is judged by main's comparison with the source
// data.
std::vector<uint8_t> ZipOf(const std::vector<uint8_t>& packed, uint32_t size)
{
    const char name[] = "big.bin";
    std::vector<uint8_t> out;
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(packed.size()));
    Put32(out, size);
    // The name length is 7, without the terminating zero that the array also holds. It has to
    // match the 7 bytes inserted after each header.
    Put16(out, 7);
    Put16(out, 0);
    out.insert(out.end(), name, name + 7);
    out.insert(out.end(), packed.begin(), packed.end());
    // The end record needs this offset, so it is taken before the central entry is appended: 30
    // header bytes + 7 name bytes + the packed size.
    const uint32_t central = static_cast<uint32_t>(out.size());
    Put32(out, 0x02014B50);
    Put16(out, 20);
    Put16(out, 20);
    Put16(out, 0);
    Put16(out, 8);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(packed.size()));
    Put32(out, size);
    Put16(out, 7);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 0);
    Put32(out, 0);
    // The member's local header starts at offset 0, the very beginning of the archive.
    Put32(out, 0);
    out.insert(out.end(), name, name + 7);
    // Must be computed before the end record's signature is appended; here it gives 46 + 7 = 53
    // bytes.
    const uint32_t centralSize = static_cast<uint32_t>(out.size()) - central;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, 1);
    Put32(out, centralSize);
    Put32(out, central);
    Put16(out, 0);
    return out;
}

} // namespace

int main()
{
    const size_t kSize = 64u << 20;
    const std::vector<uint8_t> data = MakeData(kSize);
    const std::vector<uint8_t> packed = RawDeflate(data);
    const std::vector<uint8_t> archive = ZipOf(packed, static_cast<uint32_t>(kSize));
    // Both contenders write into this buffer. It is allocated and zero-filled up front, so neither
    // timing includes that cost.
    std::vector<uint8_t> out(kSize);

    // Every timed run uses up one prepared stream, so the number of streams must cover the rounds
    // given to BestSeconds; back() on an empty vector is undefined.
    const int kRounds = 5;
    std::vector<std::unique_ptr<ISimpleReadStream>> streams;
    for (int i = 0; i < kRounds; ++i)
        streams.push_back(std::make_unique<CSimpleMemReadStream>(
            archive.data(), static_cast<int32_t>(archive.size())));
    bool oursOk = true;
    const double oursSeconds = bench::BestSeconds(
        [&] {
            CZipFile zip;
            int index = -1;
            std::unique_ptr<ISimpleReadStream> stream = std::move(streams.back());
            streams.pop_back();
            // The chain stops at the first failing step, so Extract runs only with an index from a
            // successful Find.
            oursOk = zip.Open(std::move(stream)) == kZipOk &&
                     zip.Find("big.bin", &index) == kZipOk &&
                     zip.Extract(index, out.data()) == kZipOk;
        },
        kRounds);
    // Compared outside the clock, and before the zlib rounds overwrite the same buffer.
    oursOk = oursOk && out == data;

    bool referenceOk = true;
    const double zlibSeconds = bench::BestSeconds(
        [&] {
            z_stream z;
            std::memset(&z, 0, sizeof(z));
            inflateInit2(&z, -15);
            z.next_in = const_cast<Bytef*>(packed.data());
            z.avail_in = static_cast<uInt>(packed.size());
            z.next_out = out.data();
            z.avail_out = static_cast<uInt>(out.size());
            // Z_STREAM_END is returned only once the whole stream has been decoded, so a truncated
            // result counts as failure.
            referenceOk = inflate(&z, Z_FINISH) == Z_STREAM_END;
            inflateEnd(&z);
        },
        kRounds);
    if (!oursOk || !referenceOk) {
        std::printf("extraction failed: ours %d, zlib %d\n", oursOk, referenceOk);
        return 1;
    }
    std::printf("member: %zu bytes deflated to %zu\n", kSize, packed.size());
    bench::ReportRatio("CZipFile::Extract of a 64 MiB deflated member", kSize, oursSeconds,
                       zlibSeconds, "zlib inflate");
    return 0;
}
