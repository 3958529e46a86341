// RarReader extracting libarchive's compressed RAR test archives from memory, many times
// over, against the UnRAR library's own extraction path (its archive API: open the file,
// read each header, process each file in test mode with the data handed to a callback)
// on the same archives in the same run.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_timer.h"
#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

#include <unrar/rar.hpp>
#include <unrar/dll.hpp>

namespace {

const char* kArchives[] = {
    "test_read_format_rar_compress_normal.rar",
    "test_read_format_rar_compress_best.rar",
    "test_read_format_rar_multi_lzss_blocks.rar",
    "test_read_format_rar_ppmd_lzss_conversion.rar",
    "test_read_format_rar_filter.rar",
    "test_read_format_rar_binary_data.rar",
};
// Each timed run walks the whole archive list this many times, so six archives give 12
// extractions. Both timed lambdas must use the same count, or the times and byte totals no longer
// compare.
const int kRepeats = 2;

// A file that cannot be opened and an empty file both come back as an empty vector, which main
// treats as a missing archive.
std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::vector<uint8_t> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof(chunk), f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(f);
    return out;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first in the condition so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may reach the disk only here.
    return std::fclose(f) == 0 && ok;
}

// The reference hands its data to this callback, as ours lands in a buffer.
struct Sink {
    std::vector<uint8_t> bytes;
    uint64_t total = 0;
};

int CALLBACK OnData(UINT message, LPARAM userData, LPARAM p1, LPARAM p2)
{
    // Returning -1 cancels the operation, so a request for a password or another volume ends in an
    // error instead of waiting for an answer.
    if (message != UCM_PROCESSDATA)
        return -1;
    Sink* sink = reinterpret_cast<Sink*>(userData);
    const uint8_t* data = reinterpret_cast<const uint8_t*>(p1);
    sink->bytes.insert(sink->bytes.end(), data, data + p2);
    sink->total += static_cast<uint64_t>(p2);
    return 1;
}

// Returns the unpacked byte count. The flag ok is only ever cleared here, so one failure among
// many calls stays visible to the caller.
uint64_t ExtractOurs(const std::vector<uint8_t>& archive, bool& ok)
{
    RarReader reader;
    uint64_t total = 0;
    if (!reader.Open(std::make_unique<CSimpleMemReadStream>(
            archive.data(), static_cast<int32_t>(archive.size())))) {
        ok = false;
        return 0;
    }
    // ExtractNext returning true with an empty CurrentName marks the end of the archive, while
    // false means failure. The name must therefore be tested before the output size is added.
    for (;;) {
        if (!reader.ExtractNext()) {
            ok = false;
            break;
        }
        if (reader.CurrentName().empty())
            break;
        total += reader.Output().Size();
    }
    return total;
}

uint64_t ExtractReference(const std::string& path, bool& ok)
{
    RAROpenArchiveDataEx open;
    // Zeroing leaves the wide-character name and the comment buffer null, so the library opens the
    // archive by ArcName.
    std::memset(&open, 0, sizeof(open));
    std::vector<char> name(path.begin(), path.end());
    // ArcName is a non-const, zero-terminated string, hence this writable copy, which has to
    // outlive the open call.
    name.push_back(0);
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    Sink sink;
    open.Callback = OnData;
    open.UserData = reinterpret_cast<LPARAM>(&sink);
    HANDLE archive = RAROpenArchiveEx(&open);
    if (archive == nullptr || open.OpenResult != ERAR_SUCCESS) {
        ok = false;
        return 0;
    }
    RARHeaderDataEx header;
    std::memset(&header, 0, sizeof(header));
    while (RARReadHeaderEx(archive, &header) == ERAR_SUCCESS) {
        // Clearing keeps the vector's capacity, so later entries reuse the storage, while total
        // goes on counting across entries.
        sink.bytes.clear();
        if (RARProcessFile(archive, RAR_TEST, nullptr, nullptr) != ERAR_SUCCESS)
            ok = false;
    }
    RARCloseArchive(archive);
    return sink.total;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : LAUNCHER_RAR_FIXTURES;
    std::vector<std::vector<uint8_t>> archives;
    std::vector<std::string> files;
    for (const char* name : kArchives) {
        archives.push_back(ReadFile(folder + "/" + name));
        if (archives.back().empty()) {
            std::printf("missing %s/%s (made by the RarFixturesSetup test)\n", folder.c_str(),
                        name);
            return 1;
        }
        // The library opens archives by path, so it gets copies in the working directory. The
        // prefix keeps their names apart from the fixtures' even when both folders are the same.
        files.push_back(std::string("bench_rar_") + name);
        if (!WriteFile(files.back(), archives.back()))
            return 1;
    }

    bool oursOk = true;
    uint64_t oursBytes = 0;
    const double oursSeconds = bench::BestSeconds(
        [&] {
            // The count restarts in every run, so it covers one run however often the lambda is
            // called. The success flag is not reset, so a failure in any run lasts.
            oursBytes = 0;
            for (int r = 0; r < kRepeats; ++r)
                for (const auto& a : archives)
                    oursBytes += ExtractOurs(a, oursOk);
        },
        3);
    bool referenceOk = true;
    uint64_t referenceBytes = 0;
    const double referenceSeconds = bench::BestSeconds(
        [&] {
            referenceBytes = 0;
            for (int r = 0; r < kRepeats; ++r)
                for (const auto& f : files)
                    referenceBytes += ExtractReference(f, referenceOk);
        },
        3);
    for (const auto& f : files)
        std::remove(f.c_str());
    // The library's test mode hands on no data for symbolic-link entries, so its count can
    // be a few bytes lower; anything more means the two disagree.
    const uint64_t difference =
        oursBytes > referenceBytes ? oursBytes - referenceBytes : referenceBytes - oursBytes;
    // The tolerance is a thousandth of our count in integer division: 1,000,000 bytes allow a
    // difference of 1000, and fewer than 1000 bytes allow none.
    if (!oursOk || !referenceOk || difference > oursBytes / 1000) {
        std::printf("extraction differs: ours %d/%llu bytes, library %d/%llu bytes\n", oursOk,
                    static_cast<unsigned long long>(oursBytes), referenceOk,
                    static_cast<unsigned long long>(referenceBytes));
        return 1;
    }
    bench::ReportRatio("RarReader on libarchive's compressed RAR archives", oursBytes, oursSeconds,
                       referenceSeconds, "UnRAR library archive API");
    return 0;
}
