// Download throughput of CDownloader from nginx on loopback, against curl measured in the same run
// by bench/net_download_bench.sh (which starts the servers and passes curl's best time).
#include <windows.h>
#include <wininet.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_timer.h"
#include "net/downloader_win.h"
#include "net/net_transport_win.h"
#include "net/request_httx.h"

namespace {

// Fetches one large file from a local server through CDownloader, part by part, and compares the
// time with plain WinINet reads and with a curl time passed in the environment. The downloader's
// messages arrive at a message-only window, whose procedure hands them back to the downloader
// while main pumps the queue. Sink records how each part ended and so releases that pump, while
// MeasuredDownloader adds up the transport's figures per request. The downloader must be detached
// and gone before the transport stops and the window is destroyed.
class Sink : public IDownloaderNotify {
public:
    bool done = false;
    bool failed = false;
    uint64_t bytes = 0;
    void fireCUDFileReceived(CBuffer&) override {}
    void fireKBPartReceived(int, int) override {}
    void fireKBReceived(CBuffer&) override {}
    void fireLicenseReceived(CBuffer&) override {}
    void fireUpdateXmlReceived(CBuffer&) override {}
    void fireFilePartReceived(CBuffer& body, bool error) override
    {
        bytes = body.Size();
        failed = error;
        done = true;
    }
    void fireFileReceived() override {}
    void fireBytesReceived(int, bool) override {}
    void fireAffiliateReceived() override {}
    // The byte count stays 0 here, and done is set as well, since the pump in main would otherwise
    // keep waiting for a part that failed.
    void fireNetError(int, int error, int status, const std::string&) override
    {
        std::printf("download failed: error %d, status %d\n", error, status);
        failed = true;
        done = true;
    }
};

// Records the read block of every progress report (transport thread).
class MeasuredDownloader : public CDownloader {
public:
    std::vector<uint32_t> blocks;
    NetEx::TransferStats total;
    // One download can take several requests, so the figures are summed over all of them until
    // main resets the total. The base handler must still run, because this override takes its
    // place.
    void OnRequestCompleted(NetEx::CRequestHttx* request) override
    {
        const NetEx::TransferStats& s = request->GetStats();
        total.passes += s.passes;
        total.readCalls += s.readCalls;
        total.pendingReads += s.pendingReads;
        total.queryCalls += s.queryCalls;
        total.pendingQueries += s.pendingQueries;
        total.growths += s.growths;
        total.readCallUs += s.readCallUs;
        total.queryCallUs += s.queryCallUs;
        total.waitUs += s.waitUs;
        total.firstByteUs += s.firstByteUs;
        total.prepareUs += s.prepareUs;
        total.handoverUs += s.handoverUs;
        total.completions += s.completions;
        CDownloader::OnRequestCompleted(request);
    }
    void OnRequestProgress(NetEx::CRequestHttx* request) override
    {
        // Only changes are kept: reports of 8, 8, 16 and 16 KiB leave two entries, 8 and 16.
        if (blocks.empty() || blocks.back() != request->GetBlockSize())
            blocks.push_back(request->GetBlockSize());
        CDownloader::OnRequestProgress(request);
    }
};

LRESULT CALLBACK UiProc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // The pointer is null until main stores the downloader and again after main clears it.
    // Messages in those periods get the default handling.
    CDownloader* d = reinterpret_cast<CDownloader*>(GetWindowLongPtrW(w, GWLP_USERDATA));
    if (d && m == eWindowsMessage_RequestDone)
        return d->OnRequestDoneMessage(), 0;
    if (d && m == eWindowsMessage_DownloadBytes)
        return d->OnDownloadBytes(lp), 0;
    if (d && m == eWindowsMessage_TransportError)
        return d->OnTransportErrorMessage(), 0;
    return DefWindowProcW(w, m, wp, lp);
}

// The same body read by plain blocking WinINet calls into one fresh buffer: what the platform
// allows for a body kept in memory, apart from the transport's own work.
double PlainWinInetSeconds(const char* port, int size, int rounds)
{
    // Session and connection are opened outside the timed work, so each round measures the
    // request, the buffer and the reads.
    HINTERNET session =
        InternetOpenA("LauncherBench/1.0", INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    HINTERNET connection =
        InternetConnectA(session, "127.0.0.1", static_cast<INTERNET_PORT>(std::atoi(port)), nullptr,
                         nullptr, INTERNET_SERVICE_HTTP, 0, 0);
    const double seconds = bench::BestSeconds(
        [&] {
            // The two flags make WinINet fetch the body from the server and keep it out of its
            // cache. Otherwise later rounds could measure the cache instead.
            HINTERNET request =
                HttpOpenRequestA(connection, "GET", "/files/huge.bin", nullptr, nullptr, nullptr,
                                 INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
            HttpSendRequestA(request, nullptr, 0, nullptr, 0);
            std::vector<char> body;
            body.reserve(static_cast<size_t>(size));
            body.resize(static_cast<size_t>(size));
            DWORD got = 0;
            size_t total = 0;
            // Ends when the buffer is full, a read fails, or a successful read returns 0 bytes,
            // which marks the end of the body. Each call asks for at most 4 MiB: 10 MiB is
            // requested as 4, 4 and 2 if every read is filled.
            while (total < body.size() &&
                   InternetReadFile(
                       request, &body[total],
                       static_cast<DWORD>(std::min<size_t>(4u << 20, body.size() - total)), &got) &&
                   got)
                total += got;
            InternetCloseHandle(request);
        },
        rounds);
    InternetCloseHandle(connection);
    InternetCloseHandle(session);
    return seconds;
}

} // namespace

int main()
{
    const char* port = std::getenv("NET_TEST_PORT_NGINX");
    const char* curlSeconds = std::getenv("NET_BENCH_CURL_SECONDS");
    const char* sizeText = std::getenv("NET_BENCH_SIZE");
    // Exits with 0, so a run without the servers does not count as a failure.
    if (!port || !curlSeconds || !sizeText) {
        std::printf(
            "needs its servers and curl's time: run bench/net_download_bench.sh <this program>\n");
        return 0;
    }
    const int size = std::atoi(sizeText);
    NetEx::CNetTransport transport;
    if (!transport.Start(5000))
        return 1;
    NetEx::TransportSettings settings;
    settings.agent = "LauncherBench/1.0";
    if (!transport.OpenSession(settings))
        return 1;

    WNDCLASSW wc = {};
    wc.lpfnWndProc = &UiProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"NetBenchUi";
    RegisterClassW(&wc);
    // A window under HWND_MESSAGE is never shown and gets no broadcasts; it exists only to receive
    // messages on this thread.
    HWND ui = CreateWindowExW(0, L"NetBenchUi", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              wc.hInstance, nullptr);

    Sink sink;
    // Once false it stays false: the remaining rounds request no further parts, and the program
    // returns 1 after the shutdown.
    bool ok = true;
    std::vector<uint32_t> firstBlocks;
    double ours = 0;
    double plain = 1e30;
    constexpr int kRounds = 5;
    int parts = 0;
    NetEx::TransferStats stats;
    double lastSeconds = 1e30;
    {
        MeasuredDownloader downloader;
        downloader.SetTransport(&transport);
        downloader.SetNotify(&sink);
        downloader.SetUiWindow(ui);
        downloader.SetContextName("CLogic thread");
        downloader.SetServerUrl(std::string("http://127.0.0.1:") + port);
        SetWindowLongPtrW(ui, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&downloader));
        const auto download = [&] {
            // Both records start empty for every download, so the figures saved below belong to a
            // single one.
            downloader.blocks.clear();
            downloader.total = NetEx::TransferStats();
            LARGE_INTEGER frequency, start, end;
            QueryPerformanceFrequency(&frequency);
            QueryPerformanceCounter(&start);
            // Part by part, as the controller asks: each part at most kMaxFilePartBytes.
            uint64_t received = 0;
            parts = 0;
            while (ok && received < static_cast<uint64_t>(size)) {
                // The reset must come before the request. A done flag left from the previous part
                // would end the pump before this part arrived.
                sink = Sink();
                const int begin = static_cast<int>(received);
                // Asks for everything still missing and continues from what really came: if 100 of
                // 250 bytes arrive, the next request starts at 100 and asks for 150.
                downloader.DownloadUpdate("/files/huge.bin", begin, size - begin);
                MSG message;
                // GetMessageW returns 0 for WM_QUIT and -1 on an error, and both end the wait.
                while (!sink.done && GetMessageW(&message, nullptr, 0, 0) > 0)
                    DispatchMessageW(&message);
                // An empty part counts as a failure. Without that check, received would not
                // advance and the loop could repeat the same request forever. It also catches a
                // pump that ended before the part was done.
                ok = ok && !sink.failed && sink.bytes != 0;
                received += sink.bytes;
                ++parts;
            }
            ok = ok && received == static_cast<uint64_t>(size);
            if (firstBlocks.empty())
                firstBlocks = downloader.blocks;
            QueryPerformanceCounter(&end);
            const double seconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                                   static_cast<double>(frequency.QuadPart);
            // The download is timed here as well as by BestSeconds, because the split has to be
            // saved together with the time it belongs to.
            if (seconds < lastSeconds) {
                lastSeconds = seconds; // the split printed is the fastest download's
                stats = downloader.total;
            }
        };
        // Ours and the platform alternate, so a change in the machine's load meets both.
        ours = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, bench::BestSeconds(download, 1));
            plain = std::min(plain, PlainWinInetSeconds(port, size, 1));
        }
        // Detach comes first, while the window can still reach the downloader. The pointer is then
        // cleared before the scope destroys the object, so a late message cannot be sent to a dead
        // downloader.
        downloader.Detach(5000);
        SetWindowLongPtrW(ui, GWLP_USERDATA, 0);
    }
    transport.PostQuit();
    transport.Stop(5000);
    DestroyWindow(ui);
    if (!ok) {
        std::printf("download did not deliver %d bytes\n", size);
        return 1;
    }
    // Both sides move the same number of bytes, so the speed ratio is the inverse of the times:
    // 0.20 s plain and 0.25 s ours give 0.800.
    std::printf("plain blocking WinINet into memory: %.1f MB/s (ours / plain: %.3f)\n",
                bench::MegabytesPerSecond(static_cast<uint64_t>(size), plain), plain / ours);
    std::printf("parts per download: %d\n", parts);
    // The split of our fastest download's time on the transport thread (ms).
    std::printf("split (ms): read calls %.1f (%u calls, %u pending), queries %.1f (%u calls, %u "
                "pending), waiting for WinINet %.1f, hand-over %.1f (%u completions), first byte "
                "%.1f, head and room %.1f; %u passes, %u buffer moves; whole download %.1f\n",
                stats.readCallUs / 1000.0, stats.readCalls, stats.pendingReads,
                stats.queryCallUs / 1000.0, stats.queryCalls, stats.pendingQueries,
                stats.waitUs / 1000.0, stats.handoverUs / 1000.0, stats.completions,
                stats.firstByteUs / 1000.0, stats.prepareUs / 1000.0, stats.passes, stats.growths,
                lastSeconds * 1000.0);
    std::printf("read block growth (bytes):");
    // Prints at most 16 sizes of the first download, and the dots after them show that there were
    // more.
    for (size_t i = 0; i < firstBlocks.size() && i < 16; ++i)
        std::printf(" %u", firstBlocks[i]);
    std::printf("%s\n", firstBlocks.size() > 16 ? " ..." : "");
    // A curl time that is not a number reads as 0, for which both the reference speed and the
    // ratio come out as 0.
    bench::ReportRatio("download of 256 MiB over loopback", static_cast<uint64_t>(size), ours,
                       std::atof(curlSeconds), "curl");
    return 0;
}
