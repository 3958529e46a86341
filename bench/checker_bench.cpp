// Full check of an install folder against a plain read-and-crc32 loop over the same files, in
// the same run. Usage: bench_checker [files] [total MiB]   (default 10000 files, 2048 MiB)
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_timer.h"
#include "update/checker/checker_core.h"
#include "update/data/local_file.h"
#include "update/data/text_convert.h"

#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Creates a temporary folder of generated files and an XML description that matches them, then
// times three passes over it: the checker's full check, a plain read-and-crc32 loop and the
// checker's fast check. The sizes and CRCs noted while writing feed both the description and the
// plain loop, so neither side should find a difference. A fresh BenchChecker, which answers the
// launcher questions with fixed values, serves each run. The program deletes its files before
// printing the ratio, and its exit code depends on correctness, not speed.
class BenchChecker : public CCheckerCore {
protected:
    void PostResult(int result) override
    {
        if (result == crDescriptionReady)
            Release();
    }
    std::string RunningLauncherVersion() override { return std::string(); }
    int64_t RunningLauncherSize() override { return -1; }
    uint32_t RunningLauncherCrc(uint32_t& crc) override { return 1; }
};

std::u16string MakeFolder()
{
#ifdef _WIN32
    // GetTempPathW ends its result with a backslash, so the folder name is appended directly. The
    // process id keeps two simultaneous runs in separate folders.
    wchar_t base[MAX_PATH + 1];
    GetTempPathW(MAX_PATH, base);
    std::wstring path =
        std::wstring(base) + L"checker_bench_" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(path.c_str(), nullptr);
    return std::u16string(reinterpret_cast<const char16_t*>(path.c_str()));
#else
    // mkdtemp replaces the six X's in place, so the name must be a writable array and not a
    // pointer to a literal.
    char name[] = "/tmp/checker_bench_XXXXXX";
    return Utf8ToUtf16(mkdtemp(name));
#endif
}

void MakeSubfolder(const std::u16string& path)
{
#ifdef _WIN32
    CreateDirectoryW(reinterpret_cast<const wchar_t*>(path.c_str()), nullptr);
#else
    // Callers build paths with backslashes on every platform, and mkdir needs slashes: "/tmp/x\d3"
    // becomes "/tmp/x/d3".
    std::string p = Utf16ToUtf8(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    mkdir(p.c_str(), 0755);
#endif
}

double PeakMemoryMiB()
{
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters = {};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters.PeakWorkingSetSize / (1024.0 * 1024.0);
#else
    // Linux reports ru_maxrss in KiB, so one division gives MiB, while the Windows counter above
    // is in bytes and needs two.
    rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
#endif
}

struct Item {
    std::u16string name;
    uint32_t crc;
    int64_t size;
};

} // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int64_t totalMiB = argc > 2 ? std::atoll(argv[2]) : 2048;
    const std::u16string folder = MakeFolder();
    std::printf("creating %d files, %lld MiB in total...\n", files,
                static_cast<long long>(totalMiB));

    // Sizes vary from a few bytes to twice the mean, so the folder has small and large files.
    const int64_t mean = totalMiB * 1024 * 1024 / files;
    std::vector<Item> items;
    // Files are written from one 1 MiB pattern, so the peak memory shown is the checker's.
    std::string buffer(1024 * 1024, '\0');
    // The shift keeps bits 11 to 18 of the product, which are the same for a 32-bit and a 64-bit
    // size_t. For i = 1 the byte is 0xEF.
    for (size_t i = 0; i < buffer.size(); ++i)
        buffer[i] = static_cast<char>((i * 2654435761u) >> 11);
    uint64_t totalBytes = 0;
    std::string xml = "<UPDATE modification=\"m\" clientVersion=\"1.0.0.0\"><PACK type=\"full\" "
                      "file=\"all.pkg\" size=\"1\">";
    for (int i = 0; i < files; ++i) {
        // Each hundred files share a subfolder, made just before its first file: file 250 goes
        // into d2, created at i = 200. The cleanup loop at the end uses the same step.
        if (i % 100 == 0)
            MakeSubfolder(folder + u"\\d" + Utf8ToUtf16(std::to_string(i / 100)));
        Item item;
        item.name = u"d" + Utf8ToUtf16(std::to_string(i / 100)) + u"\\f" +
                    Utf8ToUtf16(std::to_string(i)) + u".bin";
        // 7919 and 1000 share no factor, so any 1000 consecutive files get each multiplier from 1
        // to 1000 once. With the defaults the mean is 214748, file 0 gets 429 bytes and file 1
        // (multiplier 920) gets 395136.
        item.size = mean * 2 * ((static_cast<int64_t>(i) * 7919) % 1000 + 1) / 1000;
        buffer[0] = static_cast<char>(i);
        const std::u16string path = folder + u"\\" + item.name;
        uLong crc = crc32(0, nullptr, 0);
        // The empty write starts the file, and the loop then appends pieces of at most 1 MiB, so
        // 2.5 MiB takes three appends. A failed write stops the loop at once.
        bool written = WriteLocalFile(path, nullptr, 0);
        for (int64_t done = 0; written && done < item.size;) {
            const size_t part =
                static_cast<size_t>(std::min<int64_t>(item.size - done, buffer.size()));
            crc =
                crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(part));
            written = AppendLocalFile(path, buffer.data(), part);
            done += static_cast<int64_t>(part);
        }
        item.crc = static_cast<uint32_t>(crc);
        if (!written) {
            std::printf("cannot write the test files\n");
            return 1;
        }
        totalBytes += static_cast<uint64_t>(item.size);
        xml += "<FILE file=\"" + Utf16ToUtf8(item.name) + "\" crc=\"" + std::to_string(item.crc) +
               "\" size=\"" + std::to_string(item.size) + "\"/>";
        items.push_back(item);
    }
    xml += "</PACK></UPDATE>";

    std::unique_ptr<uint8_t[]> chunk(new uint8_t[1024 * 1024]);
    size_t mismatches = 0;
    const auto reference = [&] {
        mismatches = 0;
        for (const Item& item : items) {
            CLocalFileReader reader;
            if (!reader.Open(folder + u"\\" + item.name))
                continue;
            uLong crc = crc32(0, nullptr, 0);
            int64_t n;
            // A read error ends the loop like the end of the file does, and the shortened CRC then
            // shows up as a mismatch.
            while ((n = reader.Read(chunk.get(), 1024 * 1024)) > 0)
                crc = crc32(crc, chunk.get(), static_cast<uInt>(n));
            if (crc != item.crc)
                ++mismatches;
        }
    };
    reference(); // warm the cache

    size_t needed = 0;
    const auto fullCheck = [&] {
        BenchChecker checker;
        checker.Init(folder, u"Launcher.exe", "en", xml, "", nullptr, false, false);
        checker.RunCheck();
        needed = checker.NeededFiles().size();
    };
    // Alternate the two so that load from elsewhere on the machine falls on both alike.
    double referenceSeconds = 1e30;
    double checkSeconds = 1e30;
    for (int round = 0; round < 4; ++round) {
        // One round per call lets the two passes take turns, and std::min keeps the best of the
        // four.
        referenceSeconds = std::min(referenceSeconds, bench::BestSeconds(reference, 1));
        checkSeconds = std::min(checkSeconds, bench::BestSeconds(fullCheck, 1));
    }

    const auto fastCheck = [&] {
        BenchChecker checker;
        checker.InitFast(folder, u"Launcher.exe", "en", xml, xml, nullptr);
        checker.RunCheck();
    };
    const double fastSeconds = bench::BestSeconds(fastCheck, 3);

    std::printf("files: %d, bytes: %llu, needed after check: %zu, reference mismatches: %zu\n",
                files, static_cast<unsigned long long>(totalBytes), needed, mismatches);
    std::printf("fast check (previous description, no file read): %.3f s\n", fastSeconds);
    std::printf("peak memory: %.1f MiB\n", PeakMemoryMiB());

    // Files go first, then subfolders, then the root, so each folder is empty when its turn comes.
    for (const Item& item : items)
        DeleteLocalFile(folder + u"\\" + item.name);
    for (int i = 0; i < files; i += 100)
        RemoveLocalFolder(folder + u"\\d" + Utf8ToUtf16(std::to_string(i / 100)));
    RemoveLocalFolder(folder);

    bench::ReportRatio("full check", totalBytes, checkSeconds, referenceSeconds,
                       "read + zlib crc32");
    return needed == 0 && mismatches == 0 ? 0 : 1;
}
