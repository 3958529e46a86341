// Test driver for the outside checks: feeds a package to the unpacker in parts of random size
// and reports what happened on standard output.
//   unpacker_feed unpack <package> <tmp folder> <root> <seed>
//   unpacker_feed partial <package> <tmp folder> <bytes> <seed>   (then a new instance's QueryFile)
#include <windows.h>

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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: unpacker_feed unpack|partial package tmp root|bytes seed\n");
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
    if (!FeedParts(unpacker, tmp, bytes, bytes.size(), seed))
        return 3;
    if (!unpacker.Start())
        return 4;
    unpacker.EnqueuePackage(tmp);
    unpacker.Finish();
    const LPARAM result = unpacker.WaitFinished(120000);
    EnterCriticalSection(&unpacker.Lock());
    const std::string status = Utf8(unpacker.m_strStatusText);
    LeaveCriticalSection(&unpacker.Lock());
    unpacker.Cancel();
    unpacker.Stop(5000);
    std::printf("finished %ld\nstatus %s\n", long(result), status.c_str());
    return 0;
}
