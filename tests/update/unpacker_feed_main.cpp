// Test driver for the outside checks: feeds a package to the unpacker in parts of random size
// and reports what happened on standard output.
//   unpacker_feed unpack <package> <tmp folder> <root> <seed>
//   unpacker_feed unpack-streamed <package> <tmp folder> <root> <seed>  (every entry streamed)
//   unpacker_feed partial <package> <tmp folder> <bytes> <seed>   (then a new instance's QueryFile)
//   unpacker_feed install <temporary file> <root>
// "install" takes a package that is already whole in its temporary file, as a resumed download
// finds it, unpacks it and reports the record's size and CRC and the peak working set.
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <random>
#include <string>

#include "unpacker_test_support_win.h"

namespace {

bool FeedParts(CUnpackerThread& unpacker, const std::wstring& tmp, const std::string& bytes,
               size_t limit, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<size_t> partSize(1, 70000);
    unpacker.addFilePart(tmp, nullptr, 0);
    for (size_t at = 0; at < limit;) {
        const size_t n = std::min(partSize(random), limit - at);
        CBuffer chunk;
        chunk.Append(bytes.data() + at, uint32_t(n));
        if (!unpacker.addFilePart(tmp, &chunk, uint32_t(n)))
            return false;
        at += n;
    }
    return true;
}

std::string Utf8(const std::wstring& text)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n - 1 : 0), '\0');
    if (n > 1)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), -1, &out[0], n, nullptr, nullptr);
    return out;
}

// Waits for the end of the run and prints its result and status text.
void ReportRun(CRecordingUnpacker& unpacker, int timeoutMs)
{
    const LPARAM result = unpacker.WaitFinished(timeoutMs);
    EnterCriticalSection(&unpacker.Lock());
    const std::string status = Utf8(unpacker.m_strStatusText);
    LeaveCriticalSection(&unpacker.Lock());
    unpacker.Cancel();
    unpacker.Stop(5000);
    std::printf("finished %ld\nstatus %s\n", long(result), status.c_str());
}

int Install(const std::wstring& tmp, const std::wstring& root)
{
    CRecordingUnpacker unpacker;
    unpacker.m_strTargetRoot = root;
    unpacker.addFilePart(tmp, nullptr, 0);
    uint32_t size = 0, crc = 0;
    if (!unpacker.QueryFile(tmp, size, crc) || !unpacker.MarkFileComplete(tmp))
        return 3;
    std::printf("size %u crc %08x\n", size, crc);
    if (!unpacker.Start())
        return 4;
    unpacker.EnqueuePackage(tmp);
    unpacker.Finish();
    ReportRun(unpacker, 1200000);
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 5;
    std::printf("peak %llu\n", static_cast<unsigned long long>(counters.PeakWorkingSetSize));
    return counters.PeakWorkingSetSize < (SIZE_T(256) << 20) ? 0 : 6;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc == 4 && std::wstring(argv[1]) == L"install")
        return Install(argv[2], argv[3]);
    if (argc != 6) {
        std::fprintf(
            stderr,
            "usage: unpacker_feed unpack|unpack-streamed|partial package tmp root|bytes seed\n"
            "       unpacker_feed install tmp-file root\n");
        return 2;
    }
    const std::wstring mode = argv[1];
    std::string bytes;
    if (!ReadBytes(argv[2], bytes)) {
        std::fprintf(stderr, "cannot read the package\n");
        return 2;
    }
    const std::wstring tmp = std::wstring(argv[3]) + L"\\pack.pkg";
    const unsigned seed = unsigned(_wtoi(argv[5]));
    if (mode == L"partial") {
        const size_t limit = std::min(bytes.size(), size_t(_wtoi(argv[4])));
        {
            CRecordingUnpacker first;
            if (!FeedParts(first, tmp, bytes, limit, seed))
                return 3;
            first.FlushPending();
        }
        CRecordingUnpacker next;
        next.addFilePart(tmp, nullptr, 0);
        uint32_t size = 0, crc = 0;
        next.QueryFile(tmp, size, crc);
        std::printf("size %u crc %08x\n", size, crc);
        return 0;
    }
    CRecordingUnpacker unpacker;
    unpacker.m_strTargetRoot = argv[4];
    if (mode == L"unpack-streamed")
        unpacker.SetStreamThreshold(0);
    if (!FeedParts(unpacker, tmp, bytes, bytes.size(), seed))
        return 3;
    if (!unpacker.Start())
        return 4;
    unpacker.EnqueuePackage(tmp);
    unpacker.Finish();
    ReportRun(unpacker, 120000);
    return 0;
}
