// The transport and the downloader against real servers on loopback (nginx, python's http.server
// and a fault server), started around this program by net_servers.py.
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/clocks.h"
#include "foundation/crc32.h"
#include "net/context_httx_win.h"
#include "net/download_errors.h"
#include "net/downloader_win.h"
#include "net/net_client_win.h"
#include "net/net_transport_win.h"
#include "net/request_httx.h"
#include "net/response_buffer_pool.h"
#include "net/wininet_functions_win.h"

using namespace NetEx;

namespace {

// How long a test waits for the transport thread to come up or end: only reached when
// something is wrong, since every test of a run shares one busy wineserver.
const DWORD kThreadWait = 60000;

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string Port(const char* name)
{
    return Env((std::string("NET_TEST_PORT_") + name).c_str());
}

std::string HttpServer()
{
    return "http://127.0.0.1:" + Port("NGINX");
}

// Host paths reach the Windows side through Wine's Z: drive.
std::string ReadHostFile(const std::string& unixPath)
{
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/')
            c = '\\';
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string Text(const CBuffer& buffer)
{
    std::string out;
    buffer.ToString(out);
    return out;
}

bool PumpUntil(const std::function<bool()>& done, DWORD timeoutMs)
{
    const DWORD start = GetTickCount();
    while (!done()) {
        if (GetTickCount() - start > timeoutMs)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
    }
    return true;
}

// Trusts the test CA for this Wine prefix: WinINet then accepts the certificates it signed.
bool TrustTestCa()
{
    const std::string der = ReadHostFile(Env("NET_TEST_CA"));
    if (der.empty())
        return false;
    HCERTSTORE store =
        CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (!store)
        return false;
    const BOOL added = CertAddEncodedCertificateToStore(
        store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()),
        static_cast<DWORD>(der.size()), CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

struct Event {
    std::string what;
    int a = 0, b = 0, c = 0;
    std::string body;
    bool flag = false;
};

class RecordingNotify : public IDownloaderNotify {
public:
    std::vector<Event> events;
    int64_t bytesReported = 0;
    int progressCalls = 0;

    void Add(const char* what, int a, int b, int c, const std::string& body, bool flag)
    {
        events.push_back(Event{what, a, b, c, body, flag});
    }
    void fireCUDFileReceived(CBuffer& body) override { Add("cud", 0, 0, 0, Text(body), false); }
    void fireKBPartReceived(int received, int total) override
    {
        if (received == 0)
            Add("kbpart", received, total, 0, "", false);
        ++progressCalls;
    }
    void fireKBReceived(CBuffer& body) override { Add("kb", 0, 0, 0, Text(body), false); }
    void fireLicenseReceived(CBuffer& body) override { Add("license", 0, 0, 0, Text(body), false); }
    void fireUpdateXmlReceived(CBuffer& body) override
    {
        Add("updatexml", 0, 0, 0, Text(body), false);
    }
    void fireFilePartReceived(CBuffer& body, bool error) override
    {
        Add("part", 0, 0, 0, Text(body), error);
    }
    void fireFileReceived() override { Add("file", 0, 0, 0, "", false); }
    void fireBytesReceived(int bytes, bool add) override
    {
        bytesReported += bytes;
        ++progressCalls;
    }
    void fireAffiliateReceived() override { Add("affiliate", 0, 0, 0, "", false); }
    void fireNetError(int source, int error, int status, const std::string& text) override
    {
        Add("error", source, error, status, text, false);
    }
};

// The UI side: a window whose messages reach the downloader, as the controller's dialog does.
class UiWindow {
public:
    explicit UiWindow(CDownloader* downloader)
    {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = &UiWindow::Proc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NetTestUiWindow";
        RegisterClassW(&wc);
        window = CreateWindowExW(0, L"NetTestUiWindow", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 wc.hInstance, nullptr);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(downloader));
    }
    ~UiWindow() { DestroyWindow(window); }
    static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
    {
        CDownloader* d = reinterpret_cast<CDownloader*>(GetWindowLongPtrW(w, GWLP_USERDATA));
        if (d) {
            if (m == eWindowsMessage_RequestDone)
                return d->OnRequestDoneMessage(), 0;
            if (m == eWindowsMessage_DownloadBytes)
                return d->OnDownloadBytes(lp), 0;
            if (m == eWindowsMessage_TransportError)
                return d->OnTransportErrorMessage(), 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    }
    HWND window = nullptr;
};

class NetWithServers : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Port("NGINX").empty())
            GTEST_SKIP() << "needs the loopback servers of net_servers.py";
        ASSERT_TRUE(transport_.Start(kThreadWait));
        TransportSettings settings;
        settings.agent = "LauncherTest/1.0";
        ASSERT_TRUE(transport_.OpenSession(settings));
        downloader_.reset(new CDownloader);
        downloader_->SetTransport(&transport_);
        downloader_->SetNotify(&notify_);
        downloader_->SetContextName("CLogic thread");
        ui_.reset(new UiWindow(downloader_.get()));
        downloader_->SetUiWindow(ui_->window);
    }
    void TearDown() override
    {
        if (downloader_) {
            EXPECT_TRUE(downloader_->Detach(5000));
            downloader_.reset();
        }
        ui_.reset();
        PostQuitAndStop();
    }
    void PostQuitAndStop()
    {
        transport_.PostQuit();
        EXPECT_TRUE(transport_.Stop(kThreadWait));
    }
    bool WaitEvents(size_t count, DWORD timeoutMs = 20000)
    {
        return PumpUntil([&] { return notify_.events.size() >= count; }, timeoutMs);
    }
    // A KB download ends with the file ("kb") or an error; progress may come before either.
    bool WaitKBEnd()
    {
        return PumpUntil(
            [&] {
                return !notify_.events.empty() && (notify_.events.back().what == "kb" ||
                                                   notify_.events.back().what == "error");
            },
            20000);
    }
    std::string AccessLog() { return ReadHostFile(Env("NET_TEST_ACCESS_LOG")); }

    CNetTransport transport_;
    RecordingNotify notify_;
    std::unique_ptr<CDownloader> downloader_;
    std::unique_ptr<UiWindow> ui_;
};

} // namespace

TEST_F(NetWithServers, RangedPartsAreTheBytesCurlGets)
{
    downloader_->SetServerUrl(HttpServer());
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    ASSERT_FALSE(whole.empty());
    const int size = static_cast<int>(whole.size());
    for (int begin : {0, 1000, 1048576}) {
        SCOPED_TRACE(begin);
        notify_.events.clear();
        ASSERT_TRUE(downloader_->DownloadUpdate("/files/big.bin", begin, size - begin));
        ASSERT_TRUE(WaitEvents(1));
        ASSERT_EQ("part", notify_.events[0].what);
        EXPECT_FALSE(notify_.events[0].flag);
        const std::string curl =
            ReadHostFile(Env("NET_TEST_CURL") + "/range_" + std::to_string(begin) + "_.bin");
        EXPECT_EQ(curl.size(), notify_.events[0].body.size());
        EXPECT_TRUE(curl == notify_.events[0].body);
        EXPECT_EQ(0, downloader_->GetPendingType());
    }
    const std::string log = AccessLog();
    EXPECT_NE(
        std::string::npos,
        log.find(
            "GET /files/big.bin HTTP/1.1|bytes=1000-3145850|application/xml|LauncherTest/1.0|206"))
        << log;
}

// A receiver that keeps some parts in their own storage (as the unpacker keeps parts it cannot
// write yet) and leaves the storage of the others with the request, which gives it to the next.
class HoldingNotify : public RecordingNotify {
public:
    std::vector<bool> holdPattern;
    std::vector<std::unique_ptr<CBuffer>> held;
    std::vector<std::string> heldExpected;
    size_t parts = 0;

    void fireFilePartReceived(CBuffer& body, bool error) override
    {
        RecordingNotify::fireFilePartReceived(body, error);
        if (holdPattern[parts++ % holdPattern.size()]) {
            heldExpected.push_back(Text(body));
            held.emplace_back(new CBuffer);
            held.back()->Attach(body);
        } else {
            body.Reset();
        }
    }
};

TEST_F(NetWithServers, PartsInARowReuseStorageButNeverTheStorageOfAHeldPart)
{
    downloader_->SetServerUrl(HttpServer());
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    ASSERT_FALSE(whole.empty());
    HoldingNotify holding;
    holding.holdPattern = {true, false, false, true, false};
    downloader_->SetNotify(&holding);
    // The fixture's receiver comes back before this one ends, even when a check stops the test.
    struct RestoreNotify {
        CDownloader* downloader;
        RecordingNotify* notify;
        ~RestoreNotify() { downloader->SetNotify(notify); }
    } restore{downloader_.get(), &notify_};
    const uint64_t takenBefore = SharedResponsePool().TakenCount();
    struct Range {
        int begin, length;
    };
    const int size = static_cast<int>(whole.size());
    const Range ranges[] = {
        {0, size},     {1000, size - 1000},  {0, size / 2}, {size / 3, size / 3},
        {7, size - 7}, {size / 2, size / 2}, {0, size},     {99, 600000}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.begin);
        holding.events.clear();
        ASSERT_TRUE(downloader_->DownloadUpdate("/files/big.bin", r.begin, r.length));
        ASSERT_TRUE(PumpUntil([&] { return !holding.events.empty(); }, 20000));
        ASSERT_EQ("part", holding.events[0].what);
        EXPECT_FALSE(holding.events[0].flag);
        EXPECT_TRUE(holding.events[0].body == whole.substr(r.begin, r.length));
    }
    ASSERT_EQ(holding.held.size(), holding.heldExpected.size());
    for (size_t i = 0; i < holding.held.size(); ++i)
        EXPECT_TRUE(Text(*holding.held[i]) == holding.heldExpected[i]) << "held part " << i;
    // Parts whose storage was left behind served later requests.
    EXPECT_GE(SharedResponsePool().TakenCount() - takenBefore, 2u);
}

TEST_F(NetWithServers, SlowDownloadReportsProgressWithGrowingBlocks)
{
    downloader_->SetServerUrl(HttpServer());
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/slow/big.bin");
    const int begin = static_cast<int>(whole.size()) - 1200000;
    ASSERT_TRUE(downloader_->DownloadUpdate("/slow/big.bin", begin,
                                            static_cast<int>(whole.size()) - begin));
    ASSERT_TRUE(WaitEvents(1, 30000));
    ASSERT_EQ("part", notify_.events[0].what);
    EXPECT_TRUE(whole.substr(begin) == notify_.events[0].body);
    EXPECT_GT(notify_.progressCalls, 0);
    EXPECT_LE(notify_.bytesReported, static_cast<int64_t>(notify_.events[0].body.size()));
}

TEST_F(NetWithServers, ClientVersionAndOutsideValuesAreEncoded)
{
    downloader_->SetServerUrl(HttpServer() + "/base");
    downloader_->SetClientVersion("1.2 beta&x=1");
    ASSERT_TRUE(downloader_->DownloadUpdate("/files/small.bin", 0, 5000));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("part", notify_.events[0].what);
    EXPECT_EQ(5000u, notify_.events[0].body.size());
    EXPECT_NE(
        std::string::npos,
        AccessLog().find("GET /base/files/small.bin?1.2%20beta%26x%3D1 HTTP/1.1|bytes=0-4999|"));
}

TEST_F(NetWithServers, RedirectsAreFollowedTwiceAndRelativeOnesKeepTheBasePathOnce)
{
    downloader_->SetServerUrl(HttpServer());
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/two/1"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("updatexml", notify_.events[0].what);
    EXPECT_EQ(0u, notify_.events[0].body.rfind("<update>", 0));

    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/chain/1"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(4, notify_.events[0].a);
    EXPECT_EQ(0, notify_.events[0].b);
    EXPECT_EQ(302, notify_.events[0].c);
    EXPECT_EQ("", notify_.events[0].body);

    notify_.events.clear();
    downloader_->SetServerUrl(HttpServer() + "/base");
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/rel"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("updatexml", notify_.events[0].what);
    EXPECT_EQ(std::string::npos, AccessLog().find("/base/base/"));
}

TEST_F(NetWithServers, BusyAnswerAndMissingFile)
{
    downloader_->SetServerUrl(HttpServer());
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/busy"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(4, notify_.events[0].a);
    EXPECT_EQ(503, notify_.events[0].c);
    EXPECT_NE(std::string::npos, notify_.events[0].body.find("<p class=\"title\">Maintenance</p>"));

    ASSERT_TRUE(downloader_->DownloadUpdate("/files/none.bin", 0, 10));
    ASSERT_TRUE(WaitEvents(2));
    EXPECT_EQ("error", notify_.events[1].what);
    EXPECT_EQ(5, notify_.events[1].a);
    EXPECT_EQ(404, notify_.events[1].c);
    EXPECT_EQ("", notify_.events[1].body);
}

TEST_F(NetWithServers, KBSizeProbeThenDownload)
{
    ASSERT_TRUE(downloader_->DownloadKB(HttpServer() + "/files/kb.msu"));
    // The size comes first; progress of the body may come in between, in as many steps as the
    // reads took; the download ends with the whole file.
    ASSERT_TRUE(WaitKBEnd());
    ASSERT_EQ("kbpart", notify_.events.front().what);
    EXPECT_EQ(0, notify_.events.front().a);
    EXPECT_EQ(300000, notify_.events.front().b);
    for (size_t i = 1; i + 1 < notify_.events.size(); ++i) {
        EXPECT_EQ("kbpart", notify_.events[i].what) << i;
        EXPECT_GE(notify_.events[i].a, notify_.events[i - 1].a) << i;
        EXPECT_LE(notify_.events[i].a, 300000) << i;
        EXPECT_EQ(300000, notify_.events[i].b) << i;
    }
    ASSERT_EQ("kb", notify_.events.back().what);
    EXPECT_EQ(300000u, notify_.events.back().body.size());
    EXPECT_EQ(300000, downloader_->GetKBSize());
    const std::string log = AccessLog();
    EXPECT_NE(std::string::npos, log.find("HEAD /files/kb.msu HTTP/1.1|-|application/xml|"));
    EXPECT_NE(std::string::npos, log.find("GET /files/kb.msu HTTP/1.1|-|application/xml|"));
}

TEST_F(NetWithServers, KBProbeWithoutSizeDownloadsWithUnknownSize)
{
    if (Port("MISBEHAVE").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    // The HEAD answer carries no size: the size is reported unknown (-1) and the GET that
    // follows brings the whole file, sent in chunks.
    const std::string expected = ReadHostFile(Env("NET_TEST_WWW") + "/files/small.bin");
    ASSERT_EQ(5000u, expected.size());
    ASSERT_TRUE(
        downloader_->DownloadKB("http://127.0.0.1:" + Port("MISBEHAVE") + "/nosize/kb.msu"));
    // Progress may come in between; the download ends with the file or an error.
    ASSERT_TRUE(WaitKBEnd());
    ASSERT_EQ("kbpart", notify_.events.front().what);
    EXPECT_EQ(0, notify_.events.front().a);
    EXPECT_EQ(-1, notify_.events.front().b);
    for (size_t i = 1; i + 1 < notify_.events.size(); ++i)
        EXPECT_EQ("kbpart", notify_.events[i].what) << i;
    ASSERT_EQ("kb", notify_.events.back().what);
    EXPECT_EQ(expected, notify_.events.back().body);
    EXPECT_EQ(-1, downloader_->GetKBSize());
}

TEST_F(NetWithServers, KBProbeOfAMissingFileEndsInTheGetsError)
{
    // http.server answers HEAD of a missing file with 404: the probe fails and the GET follows.
    const std::string server = "http://127.0.0.1:" + Port("PYHTTP");
    ASSERT_TRUE(downloader_->DownloadKB(server + "/files/nothing.msu"));
    // The 404 page's bytes may be reported as progress before the error ends the download.
    ASSERT_TRUE(WaitKBEnd());
    for (size_t i = 0; i + 1 < notify_.events.size(); ++i)
        EXPECT_EQ("kbpart", notify_.events[i].what) << i;
    ASSERT_EQ("error", notify_.events.back().what);
    EXPECT_EQ(2, notify_.events.back().a);
    EXPECT_EQ(404, notify_.events.back().c);
    EXPECT_EQ(-1, downloader_->GetKBSize());
}

TEST_F(NetWithServers, LicenseIsDecompressedAndCarriesLang)
{
    downloader_->SetServerUrl(HttpServer());
    downloader_->SetLanguageCode("en");
    ASSERT_TRUE(downloader_->DownloadLicense("/gz/terms.xml"));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("license", notify_.events[0].what);
    EXPECT_EQ(ReadHostFile(Env("NET_TEST_WWW") + "/gz/terms.xml"), notify_.events[0].body);
    const std::string log = AccessLog();
    EXPECT_NE(std::string::npos,
              log.find("GET /gz/terms.xml?LANG=en "
                       "HTTP/1.1|-|application/xml|LauncherTest/1.0|200|gzip, deflate"));
}

TEST_F(NetWithServers, Http10PeerWithoutRangeNeverCorruptsAPart)
{
    // http.server ignores Range: its 200 with the whole file is not the part from 1000.
    downloader_->SetServerUrl("http://127.0.0.1:" + Port("PYHTTP"));
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    const int begin = 1000;
    ASSERT_TRUE(downloader_->DownloadUpdate("/files/big.bin", begin,
                                            static_cast<int>(whole.size()) - begin));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(kErrorAnswerNotAsked, notify_.events[0].b);
    EXPECT_EQ(200, notify_.events[0].c);

    // From offset 0 its whole, announced file is the asked part.
    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdate("/files/big.bin", 0, static_cast<int>(whole.size())));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("part", notify_.events[0].what);
    EXPECT_FALSE(notify_.events[0].flag);
    EXPECT_TRUE(whole == notify_.events[0].body);
}

TEST_F(NetWithServers, FaultServerCases)
{
    downloader_->SetServerUrl("http://127.0.0.1:" + Port("FAULT"));
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    const int size = static_cast<int>(whole.size());

    // 206 cut after 5000 bytes: what arrived is delivered as a failed part, then the error.
    ASSERT_TRUE(downloader_->DownloadUpdate("/cut/5000", 2000, size - 2000));
    ASSERT_TRUE(WaitEvents(2));
    ASSERT_EQ("part", notify_.events[0].what);
    EXPECT_TRUE(notify_.events[0].flag);
    EXPECT_LE(notify_.events[0].body.size(), 5000u);
    EXPECT_TRUE(whole.compare(2000, notify_.events[0].body.size(), notify_.events[0].body) == 0);
    EXPECT_EQ("error", notify_.events[1].what);
    EXPECT_EQ(5, notify_.events[1].a);
    EXPECT_NE(0, notify_.events[1].b);

    // 200 with the whole file to a ranged request from 3000: not the part, never delivered.
    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdate("/whole", 3000, size - 3000));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(kErrorAnswerNotAsked, notify_.events[0].b);

    // 206 for another range: discarded and reported.
    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdate("/wrongrange", 3000, size - 3000));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(206, notify_.events[0].c);

    // Empty 200 to a ranged request: nothing of the part, an error.
    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdate("/empty", 3000, size - 3000));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(200, notify_.events[0].c);
}

TEST_F(NetWithServers, StalledServerTimesOut)
{
    downloader_->SetServerUrl("http://127.0.0.1:" + Port("FAULT"));
    const DWORD start = GetTickCount();
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/stall"));
    ASSERT_TRUE(WaitEvents(1, 40000));
    const DWORD elapsed = GetTickCount() - start;
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(4, notify_.events[0].a);
    // Windows reports ERROR_INTERNET_TIMEOUT (12002); Wine 8 ends the stalled receive with
    // ERROR_INTERNET_CONNECTION_ABORTED (12030) when the same time-out runs out.
    EXPECT_TRUE(notify_.events[0].b == 12002 || notify_.events[0].b == 12030)
        << notify_.events[0].b;
    EXPECT_GE(elapsed, 14000u); // the context's 15000 ms, not an early failure
}

TEST_F(NetWithServers, Tls)
{
    ASSERT_TRUE(TrustTestCa()) << "the test CA could not be added to the Root store";
    struct Case {
        const char* port;
        const char* host;
        bool ok;
    } cases[] = {
        {"TLS_GOOD", "localhost", true},
        {"TLS_SELF", "localhost", false},
        {"TLS_WRONG", "localhost", false},
        {"TLS_EXPIRED", "localhost", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        notify_.events.clear();
        downloader_->SetServerUrl(std::string("https://") + c.host + ":" + Port(c.port));
        ASSERT_TRUE(downloader_->DownloadUpdateXml("/files/update.rxml"));
        ASSERT_TRUE(WaitEvents(1));
        if (c.ok) {
            EXPECT_EQ("updatexml", notify_.events[0].what) << "error " << notify_.events[0].b;
        } else {
            ASSERT_EQ("error", notify_.events[0].what);
            // Certificate errors as WinINet reports them (Windows and Wine differ in the code).
            const int e = notify_.events[0].b;
            std::printf("certificate error for %s: %d\n", c.port, e);
            EXPECT_TRUE(e == 12037 || e == 12038 || e == 12044 || e == 12045 || e == 12057 ||
                        e == 12169 || e == 12175)
                << e;
            EXPECT_EQ(0, notify_.events[0].c);
        }
    }
}

TEST_F(NetWithServers, HttpsToHttpRedirectIsRefused)
{
    ASSERT_TRUE(TrustTestCa());
    downloader_->SetServerUrl("https://localhost:" + Port("TLS_GOOD"));
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/to-http"));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(302, notify_.events[0].c);
    notify_.events.clear();
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/to-https"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("updatexml", notify_.events[0].what)
        << notify_.events[0].b << " " << notify_.events[0].c;
}

TEST_F(NetWithServers, PathsFromOutsideStayPaths)
{
    downloader_->SetServerUrl(HttpServer());
    // Without a leading "/" a path is still a path, never a host name.
    ASSERT_TRUE(downloader_->DownloadUpdateXml("files/update.rxml"));
    ASSERT_TRUE(WaitEvents(1));
    ASSERT_EQ("updatexml", notify_.events[0].what);
    EXPECT_EQ(0u, notify_.events[0].body.rfind("<update>", 0));
    ASSERT_TRUE(downloader_->DownloadUpdate("files/small.bin", 0, 5000));
    ASSERT_TRUE(WaitEvents(2));
    ASSERT_EQ("part", notify_.events[1].what);
    EXPECT_EQ(5000u, notify_.events[1].body.size());
    // "?&#=" in a pack name are characters of the name, not a query.
    ASSERT_TRUE(downloader_->DownloadUpdate("/files/a?b&c#d=e.bin", 0, 10));
    ASSERT_TRUE(WaitEvents(3));
    EXPECT_EQ("error", notify_.events[2].what);
    EXPECT_EQ(404, notify_.events[2].c);
    const std::string log = AccessLog();
    EXPECT_NE(std::string::npos, log.find("GET /files/update.rxml?"));
    EXPECT_NE(std::string::npos, log.find("GET /files/small.bin HTTP/1.1|bytes=0-4999|"));
    EXPECT_NE(std::string::npos, log.find("GET /files/a%3Fb%26c%23d%3De.bin HTTP/1.1|")) << log;
}

TEST_F(NetWithServers, LateTransportErrorNeverFailsTheNextDownload)
{
    // The first download fails on the transport; its report waits in the UI queue while the
    // next download starts, and must not be taken for it.
    downloader_->SetServerUrl("ftp://127.0.0.1/");
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/files/update.rxml"));
    Sleep(500); // the transport reports meanwhile; nothing is dispatched here
    downloader_->SetServerUrl(HttpServer());
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/files/update.rxml"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("updatexml", notify_.events[0].what) << notify_.events[0].c;
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(1u, notify_.events.size());
}

TEST_F(NetWithServers, TransportErrorReachesTheUiThreadAndConnectRetries)
{
    // A context that does not exist: the request fails as "404" on the UI thread.
    downloader_->SetServerUrl("ftp://127.0.0.1/"); // refused by Connect: no context
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/files/update.rxml"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("error", notify_.events[0].what);
    EXPECT_EQ(4, notify_.events[0].a);
    EXPECT_EQ(404, notify_.events[0].c);
    EXPECT_EQ(0, downloader_->GetPendingType());

    notify_.events.clear();
    downloader_->SetServerUrl(HttpServer());
    ASSERT_TRUE(downloader_->DownloadUpdateXml("/files/update.rxml"));
    ASSERT_TRUE(WaitEvents(1));
    EXPECT_EQ("updatexml", notify_.events[0].what);
}

// ---- the transport with a plain client, for the request log

namespace {

class CollectingClient : public CNetClient {
public:
    std::vector<CRequestHttx*> done;
    std::vector<NetErrorRecord> errors;
    std::mutex lock;
    ~CollectingClient() override
    {
        Detach(INFINITE);
        for (CRequestHttx* r : done)
            delete r;
    }
    void OnRequestCompleted(CRequestHttx* request) override
    {
        std::lock_guard<std::mutex> g(lock);
        done.push_back(request);
    }
    void OnError(NetErrorRecord* record) override
    {
        std::lock_guard<std::mutex> g(lock);
        errors.push_back(*record);
        delete record;
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> g(lock);
        return done.size() + errors.size();
    }
};

void LauncherLogLine(void* user, const char* text, int)
{
    static_cast<std::vector<std::string>*>(user)->push_back(text);
}

} // namespace

TEST(NetTransportLog, RequestLogHoldsTitlesAndNoSecrets)
{
    if (Port("NGINX").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    char folder[MAX_PATH];
    GetTempPathA(MAX_PATH, folder);
    std::string directory =
        std::string(folder) + "netlog" + std::to_string(GetCurrentProcessId()) + "\\";
    CreateDirectoryA(directory.c_str(), nullptr);

    CNetTransport transport;
    ASSERT_TRUE(transport.Start(kThreadWait));
    TransportSettings settings;
    settings.agent = "LauncherTest/1.0";
    ASSERT_TRUE(transport.OpenSession(settings));
    TransportLogSettings* log = new TransportLogSettings;
    log->enabled = true;
    log->flush = true;
    log->directory = directory;
    log->maxWrite = 100000;
    ASSERT_TRUE(transport.SetLogSettings(log));
    {
        CollectingClient client;
        client.SetTransport(&transport);
        CContextHttx* context = nullptr;
        ASSERT_TRUE(transport.NewContext(&client, context));
        context->Setup(0, "CLogic thread",
                       ("http://user:hunter2@127.0.0.1:" + Port("NGINX")).c_str(), 15000, 0x400000);
        ASSERT_TRUE(transport.PostCommand(eNetMessage_CreateContext,
                                          reinterpret_cast<WPARAM>(&client),
                                          reinterpret_cast<LPARAM>(context)));
        // A time zone given after the log was opened reaches it (GMT+2: a bias of -7200 s).
        ASSERT_TRUE(transport.PostCommand(eNetMessage_SetLogTimeZone, 0, -7200));
        CRequestHttx* request = nullptr;
        ASSERT_TRUE(client.NewRequest(request, nullptr));
        request->Setup(0, 7, "/files/small.bin", true, eVerb_Get, 0, CDownloader::kOpenFlags, 0, 0,
                       false, true, nullptr, nullptr);
        request->AddHeader(
            "Authorization: Basic c2VjcmV0OnNlY3JldA==\r\nCookie: session=topsecret\r\n");
        ASSERT_TRUE(client.SendRequest(request));
        ASSERT_TRUE(PumpUntil([&] { return client.Count() >= 1; }, 20000));
        ASSERT_EQ(1u, client.done.size());
        EXPECT_EQ(200, client.done[0]->GetHttpStatus());
        EXPECT_EQ(5000u, client.done[0]->GetResponseSize());
        EXPECT_TRUE(client.Detach(5000));
    }
    transport.PostQuit();
    EXPECT_TRUE(transport.Stop(kThreadWait));

    const std::string path =
        directory + std::to_string(GetCurrentProcessId()) + ".Httx.CLogic thread.log";
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    ASSERT_FALSE(text.empty()) << path;
    EXPECT_EQ(0u, text.rfind("\xEF\xBB\xBF", 0));
    for (const char* expected :
         {"Creating context", "Url:  http://<redacted>@127.0.0.1:", "Sending request >>>",
          "Path: /files/small.bin", "Type: GET", "Id:   7", "Request completed",
          "Request data received <<<", "Httx: 200", "Destroying context", "Header:", "GMT+2"}) {
        EXPECT_NE(std::string::npos, text.find(expected)) << expected;
    }
    for (const char* secret : {"hunter2", "c2VjcmV0OnNlY3JldA", "topsecret"})
        EXPECT_EQ(std::string::npos, text.find(secret)) << secret;
    DeleteFileA(path.c_str());
    RemoveDirectoryA(directory.c_str());
}

TEST(NetTransportLog, UnopenableLogNeverStopsNetworking)
{
    if (Port("NGINX").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    std::vector<std::string> launcherLog;
    CNetTransport transport;
    transport.SetLauncherLog(&LauncherLogLine, &launcherLog);
    ASSERT_TRUE(transport.Start(kThreadWait));
    TransportSettings settings;
    ASSERT_TRUE(transport.OpenSession(settings));
    TransportLogSettings* log = new TransportLogSettings;
    log->enabled = true;
    log->directory = "Q:\\no\\such\\folder\\";
    ASSERT_TRUE(transport.SetLogSettings(log));
    {
        CollectingClient client;
        client.SetTransport(&transport);
        CContextHttx* context = nullptr;
        ASSERT_TRUE(transport.NewContext(&client, context));
        context->Setup(0, "CLogic thread", HttpServer().c_str(), 15000, 0x400000);
        ASSERT_TRUE(transport.PostCommand(eNetMessage_CreateContext,
                                          reinterpret_cast<WPARAM>(&client),
                                          reinterpret_cast<LPARAM>(context)));
        CRequestHttx* request = nullptr;
        ASSERT_TRUE(client.NewRequest(request, nullptr));
        request->Setup(0, 1, "/files/small.bin", true, eVerb_Get, 0, CDownloader::kOpenFlags, 0, 0,
                       false, false, nullptr, nullptr);
        ASSERT_TRUE(client.SendRequest(request));
        ASSERT_TRUE(PumpUntil([&] { return client.Count() >= 1; }, 20000));
        ASSERT_EQ(1u, client.done.size());
        EXPECT_EQ(5000u, client.done[0]->GetResponseSize());
        EXPECT_TRUE(client.Detach(5000));
    }
    transport.PostQuit();
    EXPECT_TRUE(transport.Stop(kThreadWait));
    ASSERT_EQ(1u, launcherLog.size());
    EXPECT_NE(std::string::npos, launcherLog[0].find("Httx.CLogic thread"));
}

TEST(NetTransportLifetime, CancelAndShutdownDuringPendingReads)
{
    if (Port("NGINX").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    const std::string slow = HttpServer();
    for (int round = 0; round < 200; ++round) {
        CNetTransport transport;
        ASSERT_TRUE(transport.Start(kThreadWait));
        TransportSettings settings;
        ASSERT_TRUE(transport.OpenSession(settings));
        std::unique_ptr<CollectingClient> client(new CollectingClient);
        client->SetTransport(&transport);
        CContextHttx* context = nullptr;
        ASSERT_TRUE(transport.NewContext(client.get(), context));
        context->Setup(0, nullptr, slow.c_str(), 15000, 0x400000);
        ASSERT_TRUE(transport.PostCommand(eNetMessage_CreateContext,
                                          reinterpret_cast<WPARAM>(client.get()),
                                          reinterpret_cast<LPARAM>(context)));
        for (int id = 1; id <= 3; ++id) {
            CRequestHttx* request = nullptr;
            ASSERT_TRUE(client->NewRequest(request, nullptr));
            request->Setup(0, id, "/slow/big.bin", true, eVerb_Get, 0, CDownloader::kOpenFlags, 0,
                           -1, false, false, nullptr, nullptr);
            ASSERT_TRUE(client->SendRequest(request));
        }
        Sleep(static_cast<DWORD>(round % 7) * 5);
        // Wine's InternetCloseHandle reads off whatever of an unfinished body is already buffered,
        // a kilobyte per socket call, before it returns: on a loaded machine each close of a
        // request under way takes up to seconds, and a detach closes them all. The wait only
        // catches a detach that never ends.
        switch (round % 3) {
        case 0: { // cancel one, then detach
            CancelRequestRecord* cancel = new CancelRequestRecord{0, 2};
            if (!transport.PostCommand(eNetMessage_CancelRequest,
                                       reinterpret_cast<WPARAM>(client.get()),
                                       reinterpret_cast<LPARAM>(cancel)))
                delete cancel;
            EXPECT_TRUE(client->Detach(kThreadWait));
            break;
        }
        case 1: // destroy the context under the reads
            transport.PostCommand(eNetMessage_DestroyContext,
                                  reinterpret_cast<WPARAM>(client.get()), 0);
            EXPECT_TRUE(client->Detach(kThreadWait));
            break;
        default: // stop the transport with everything running
            break;
        }
        transport.PostQuit();
        EXPECT_TRUE(transport.Stop(kThreadWait));
        client.reset();
    }
    EXPECT_TRUE(PumpUntil([] { return ParkedRequestCount() == 0; }, 5000));
}

// ---- without servers

namespace {

// Holds the transport thread inside a callback until released.
class BlockingClient : public CollectingClient {
public:
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~BlockingClient() override
    {
        CloseHandle(entered);
        CloseHandle(release);
    }
    void OnStatistics(NetStatisticsRecord* record) override
    {
        delete record;
        SetEvent(entered);
        WaitForSingleObject(release, 10000);
    }
};

struct LateCall {
    CNetClient* client;
    CNetTransport* transport;
};

DWORD WINAPI LateDetach(void* parameter)
{
    static_cast<LateCall*>(parameter)->client->Detach(INFINITE);
    return 0;
}

DWORD WINAPI LateOpenSession(void* parameter)
{
    TransportSettings settings;
    settings.agent = "LauncherTest/1.0";
    static_cast<LateCall*>(parameter)->transport->OpenSession(settings);
    return 0;
}

} // namespace

TEST(NetTransportLifetime, SynchronousCallsReturnWhenTheirCommandIsDropped)
{
    // The transport thread hangs in a client's callback, so shut-down gives up on it; the detach
    // and the session opening queued meanwhile never run, and their callers are released.
    CNetTransport transport;
    ASSERT_TRUE(transport.Start(kThreadWait));
    BlockingClient client;
    client.SetTransport(&transport);
    ASSERT_TRUE(
        transport.PostCommand(eNetMessage_QueryStatistics, reinterpret_cast<WPARAM>(&client), 0));
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(client.entered, 5000));
    LateCall call{&client, &transport};
    HANDLE workers[2] = {CreateThread(nullptr, 0, &LateDetach, &call, 0, nullptr),
                         CreateThread(nullptr, 0, &LateOpenSession, &call, 0, nullptr)};
    ASSERT_NE(nullptr, workers[0]);
    ASSERT_NE(nullptr, workers[1]);
    Sleep(300); // both commands are queued and their callers wait
    transport.PostQuit();
    EXPECT_FALSE(transport.Stop(500)); // the thread does not end: it is ended
    const DWORD waited = WaitForMultipleObjects(2, workers, TRUE, 10000);
    EXPECT_EQ(WAIT_OBJECT_0, waited) << "a synchronous call still waits";
    for (HANDLE worker : workers) {
        if (waited != WAIT_OBJECT_0)
            TerminateThread(worker, 1);
        CloseHandle(worker);
    }
    SetEvent(client.release);
}

// WinINet comes from the system folder at run time; a DLL without its functions, or none at all,
// is refused and named (the transport logs the name and does not start).
TEST(NetWinInetTable, ResolvedFromTheSystemFolderOrRefusedByName)
{
    WinInetFunctions table;
    std::string missing;
    ASSERT_TRUE(ResolveWinInet(L"wininet.dll", table, missing)) << missing;
    EXPECT_TRUE(missing.empty());
    HMODULE module = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                       GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                   reinterpret_cast<LPCWSTR>(table.HttpQueryInfoA), &module));
    wchar_t path[MAX_PATH] = {};
    wchar_t system[MAX_PATH] = {};
    GetModuleFileNameW(module, path, MAX_PATH);
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_EQ(CSTR_EQUAL,
              CompareStringOrdinal(path, -1, (std::wstring(system) + L"\\wininet.dll").c_str(), -1,
                                   TRUE));
    EXPECT_TRUE(table.InternetOpenA && table.InternetConnectA && table.InternetCloseHandle &&
                table.InternetSetStatusCallbackA && table.InternetQueryOptionA &&
                table.InternetSetOptionA && table.InternetQueryDataAvailable &&
                table.InternetReadFileExA && table.InternetCrackUrlA && table.InternetCreateUrlA &&
                table.HttpOpenRequestA && table.HttpSendRequestA);

    EXPECT_FALSE(ResolveWinInet(L"version.dll", table, missing));
    EXPECT_EQ("InternetOpenA of version.dll", missing);
    EXPECT_EQ(nullptr, table.InternetOpenA);
    EXPECT_EQ(nullptr, table.HttpQueryInfoA);
    EXPECT_FALSE(ResolveWinInet(L"no_such_wininet.dll", table, missing));
    EXPECT_EQ("no_such_wininet.dll", missing);
    EXPECT_FALSE(ResolveWinInet(L"..\\wininet.dll", table, missing)); // a plain file name only

    EXPECT_TRUE(LoadWinInet(missing));
    EXPECT_NE(nullptr, WinInet().InternetOpenA);
}

TEST(NetClientWithoutSession, RequestsAreRefusedAndDeleted)
{
    CNetTransport transport;
    CollectingClient client;
    client.SetTransport(&transport);
    CRequestHttx* request = nullptr;
    EXPECT_FALSE(client.NewRequest(request, nullptr)); // no session
    EXPECT_FALSE(client.SendRequest(new CRequestHttx));
    EXPECT_FALSE(client.Detach(100)); // no thread

    ASSERT_TRUE(transport.Start(kThreadWait));
    EXPECT_FALSE(client.SendRequest(new CRequestHttx)); // thread, but no session
    TransportSettings settings;
    ASSERT_TRUE(transport.OpenSession(settings));
    EXPECT_FALSE(transport.OpenSession(settings)); // already open
    ASSERT_TRUE(client.NewRequest(request, nullptr));
    request->SetIds(0, 9);
    CRequestHttx* copy = nullptr;
    ASSERT_TRUE(client.NewRequest(copy, request));
    EXPECT_EQ(9, copy->GetRequestId());
    delete request;
    // A request for a context that does not exist comes back as "not found".
    ASSERT_TRUE(client.SendRequest(copy));
    ASSERT_TRUE(PumpUntil([&] { return client.Count() >= 1; }, 5000));
    ASSERT_EQ(1u, client.errors.size());
    EXPECT_EQ(eNetError_ContextNotFound, client.errors[0].kind);
    EXPECT_EQ(9, client.errors[0].requestId);
    EXPECT_TRUE(client.Detach(5000));
    transport.PostQuit();
    EXPECT_TRUE(transport.Stop(kThreadWait));
    EXPECT_FALSE(client.Detach(100)); // the thread has ended
}

TEST(NetClientWithoutSession, DuplicateContextFailsWith12036)
{
    CNetTransport transport;
    ASSERT_TRUE(transport.Start(kThreadWait));
    TransportSettings settings;
    ASSERT_TRUE(transport.OpenSession(settings));
    {
        CollectingClient client;
        client.SetTransport(&transport);
        for (int i = 0; i < 2; ++i) {
            CContextHttx* context = nullptr;
            ASSERT_TRUE(transport.NewContext(&client, context));
            context->Setup(3, nullptr, "http://127.0.0.1:9", 1000, 8192);
            ASSERT_TRUE(transport.PostCommand(eNetMessage_CreateContext,
                                              reinterpret_cast<WPARAM>(&client),
                                              reinterpret_cast<LPARAM>(context)));
        }
        ASSERT_TRUE(PumpUntil([&] { return client.Count() >= 1; }, 5000));
        ASSERT_EQ(1u, client.errors.size());
        EXPECT_EQ(eNetError_ContextCreation, client.errors[0].kind);
        EXPECT_EQ(12036, client.errors[0].error);
        EXPECT_EQ(3, client.errors[0].contextId);
        EXPECT_EQ(kNoRequestId, client.errors[0].requestId);
        EXPECT_TRUE(client.Detach(5000));
    }
    transport.PostQuit();
    EXPECT_TRUE(transport.Stop(kThreadWait));
}

// ---- a misbehaving server: every answer either reaches the caller exactly, or fails clearly

namespace {

constexpr int kAnyError = -1;

struct FaultCase {
    const char* name;
    int kind;
    const char* path; // on the misbehaving server
    int begin; // file parts: first byte; -1 for the file's size
    const char* event; // the last callback: "error", or the kind's success
    int error; // of "error": 0, a code, or kAnyError
    int status;
    int offset; // the body delivered (last success, or the part before the error): bytes
    int bytes; // [offset, offset + bytes) of the 3 MiB file; -1: no body delivered
    uint32_t allowanceMs; // of the overall deadline; 0: the downloader's own
    bool thenGood; // the same downloader then fetches a good part from the same server
};

// Rate window shortened for the time-out cases and the deadline cases.
constexpr uint32_t kShortWindowMs = 2000;
constexpr uint32_t kShortWindowBytes = 4096;

const int kSmall = 5000;
const int kBig = 3 * 1024 * 1024 + 123;

const FaultCase kFaultCases[] = {
    // A pause before the body, and pauses within it, for every kind.
    {"pause before body: client data", 1, "/pause1500/small", 0, "cud", 0, 0, 0, kSmall, 0, false},
    {"pause before body: OS update", 2, "/pause1200/big", 0, "kb", 0, 0, 0, kBig, 0, false},
    {"pause before body: terms", 3, "/pause2500/small", 0, "license", 0, 0, 0, kSmall, 0, false},
    {"pause before body: description", 4, "/pause3000/small", 0, "updatexml", 0, 0, 0, kSmall, 0,
     false},
    {"pause before body: file part", 5, "/pause1000/big", 1000, "part", 0, 0, 1000, kBig - 1000, 0,
     false},
    {"pauses within body: client data", 1, "/midpause/small", 0, "cud", 0, 0, 0, kSmall, 0, false},
    {"pauses within body: OS update", 2, "/midpause/big", 0, "kb", 0, 0, 0, kBig, 0, false},
    {"pauses within body: terms", 3, "/midpause/small", 0, "license", 0, 0, 0, kSmall, 0, false},
    {"pauses within body: description", 4, "/midpause/small", 0, "updatexml", 0, 0, 0, kSmall, 0,
     false},
    {"pauses within body: file part", 5, "/midpause/big", 1000, "part", 0, 0, 1000, kBig - 1000, 0,
     false},
    // Bodies longer than the head or the request allow.
    {"one byte past Content-Range", 5, "/longer1/big", 1000, "error", kErrorBodyTooLong, 206, 0, -1,
     0, false},
    {"Content-Length one past Content-Range", 5, "/longer1cl/big", 1000, "error",
     kErrorAnswerNotAsked, 206, 0, -1, 0, false},
    {"Content-Length 10 then junk, connection reused", 5, "/cl10junk/big", 0, "error",
     kErrorAnswerNotAsked, 206, 0, -1, 0, true},
    {"HTTP/1.0 200 without length to a range", 5, "/http10/big", 1000, "error",
     kErrorAnswerNotAsked, 200, 0, -1, 0, false},
    {"half a 200 without length", 5, "/half/big", 0, "error", kErrorAnswerNotAsked, 200, 0, -1, 0,
     false},
    {"chunked description cut mid-chunk", 4, "/chunkcut/small", 0, "error", kErrorBodyCut, 200, 0,
     -1, 0, false},
    {"chunked part cut mid-chunk", 5, "/chunkcut/big", 1000, "error", kErrorBodyCut, 206, 1000,
     (kBig - 1000) / 2 + 100, 0, false},
    // Encoded answers.
    {"gzip terms cut off", 3, "/gzipcut/small", 0, "error", kErrorBodyCut, 200, 0, -1, 0, false},
    {"gzip on a ranged answer", 5, "/gzip/big", 1000, "error", kErrorEncodedPart, 206, 0, -1, 0,
     false},
    // Time limits.
    {"trickle below the minimum rate", 5, "/trickle/big", 0, "error", kErrorTooSlow, 206, 0, -1, 0,
     false},
    // A slow but steady answer outlasts a short allowance and still arrives whole: the deadline
    // grows with the size of the answer.
    {"steady description past the allowance", 4, "/steady/big", 0, "updatexml", 0, 0, 0, kBig, 1500,
     false},
    {"steady part past the allowance", 5, "/steady/big", 1000, "part", 0, 0, 1000, kBig - 1000,
     1500, false},
    // Redirects.
    {"redirect with user-info answered 401", 4, "/redir-userinfo/small", 0, "error", 0, 401, 0, -1,
     0, false},
    {"redirect to file:", 4, "/redir-file/small", 0, "error", kErrorRedirectScheme, 302, 0, -1, 0,
     false},
    {"redirect loop", 4, "/loop/small", 0, "error", 0, 302, 0, -1, 0, false},
    // Size limits of the kinds.
    {"endless client data", 1, "/endless/small", 0, "error", kErrorBodyOverLimit, 200, 0, -1, 0,
     false},
    {"client data announced over its limit", 1, "/bigcl/small", 0, "error", kErrorBodyOverLimit,
     200, 0, -1, 0, false},
    // Handled before: 416 at the file's end, a Content-Range starting late; and the good case.
    {"416 at the file's end", 5, "/ok/big", -1, "error", 0, 416, 0, -1, 0, false},
    {"Content-Range starting late", 5, "/late/big", 1000, "error", kErrorAnswerNotAsked, 206, 0, -1,
     0, false},
    {"good part", 5, "/ok/big", 1000, "part", 0, 0, 1000, kBig - 1000, 0, false},
};

bool IsSuccessEvent(const std::string& what)
{
    return what == "cud" || what == "kb" || what == "license" || what == "updatexml";
}

bool Finished(const RecordingNotify& notify)
{
    for (const Event& e : notify.events)
        if (e.what == "error" || IsSuccessEvent(e.what) || (e.what == "part" && !e.flag))
            return true;
    return false;
}

} // namespace

TEST(NetMisbehavingServer, EveryAnswerIsExactOrFailsClearly)
{
    if (Port("MISBEHAVE").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    ASSERT_EQ(static_cast<size_t>(kBig), whole.size());
    const std::string server = "http://127.0.0.1:" + Port("MISBEHAVE");
    CNetTransport transport;
    ASSERT_TRUE(transport.Start(kThreadWait));
    struct StopOnExit {
        CNetTransport& transport;
        ~StopOnExit()
        {
            transport.PostQuit();
            EXPECT_TRUE(transport.Stop(kThreadWait));
        }
    } stopOnExit{transport};
    TransportSettings settings;
    settings.agent = "LauncherTest/1.0";
    ASSERT_TRUE(transport.OpenSession(settings));
    for (const FaultCase& c : kFaultCases) {
        SCOPED_TRACE(c.name);
        RecordingNotify notify;
        CDownloader downloader;
        downloader.SetTransport(&transport);
        downloader.SetNotify(&notify);
        downloader.SetContextName("CLogic thread");
        downloader.SetServerUrl(server);
        downloader.SetLanguageCode("en");
        if (IsTimeoutError(c.error) || c.allowanceMs != 0)
            downloader.SetTimeLimits(c.allowanceMs != 0 ? c.allowanceMs : kAnswerAllowanceMs,
                                     kShortWindowMs, kShortWindowBytes);
        UiWindow ui(&downloader);
        downloader.SetUiWindow(ui.window);
        const int begin = c.begin < 0 ? kBig : c.begin;
        switch (c.kind) {
        case 1:
            ASSERT_TRUE(downloader.DownloadCUDFile(server + c.path));
            break;
        case 2:
            ASSERT_TRUE(downloader.DownloadKB(server + c.path));
            break;
        case 3:
            ASSERT_TRUE(downloader.DownloadLicense(c.path));
            break;
        case 4:
            ASSERT_TRUE(downloader.DownloadUpdateXml(c.path));
            break;
        default:
            ASSERT_TRUE(downloader.DownloadUpdate(c.path, begin, kBig - begin));
            break;
        }
        ASSERT_TRUE(PumpUntil([&] { return Finished(notify); }, 30000));
        const Event& last = notify.events.back();
        EXPECT_EQ(c.event, last.what);
        if (last.what == "error") {
            EXPECT_EQ(c.kind, last.a);
            if (c.error == kAnyError)
                EXPECT_NE(0, last.b);
            else
                EXPECT_EQ(c.error, last.b) << std::hex << last.b;
            EXPECT_EQ(c.status, last.c);
        }
        // The body that reached the caller: the success, or the part kept before an error.
        const Event* delivered = nullptr;
        for (const Event& e : notify.events)
            if (e.what != "error" && e.what != "kbpart")
                delivered = &e;
        if (c.bytes < 0) {
            EXPECT_EQ(nullptr, delivered) << (delivered ? delivered->body.size() : 0);
        } else if (delivered) {
            const std::string expected =
                whole.substr(static_cast<size_t>(c.offset), static_cast<size_t>(c.bytes));
            EXPECT_EQ(expected.size(), delivered->body.size());
            EXPECT_EQ(Crc32(expected.data(), expected.size()),
                      Crc32(delivered->body.data(), delivered->body.size()));
        } else {
            ADD_FAILURE() << "no body was delivered";
        }
        if (c.thenGood) {
            notify.events.clear();
            ASSERT_TRUE(downloader.DownloadUpdate("/ok/big", 1000, kBig - 1000));
            ASSERT_TRUE(PumpUntil([&] { return Finished(notify); }, 30000));
            ASSERT_EQ("part", notify.events.back().what) << notify.events.back().b;
            EXPECT_FALSE(notify.events.back().flag);
            EXPECT_TRUE(whole.substr(1000) == notify.events.back().body);
        }
        EXPECT_TRUE(downloader.Detach(5000));
    }
    EXPECT_EQ(std::string::npos, ReadHostFile(Env("NET_TEST_AUTH_LOG")).find("Authorization"))
        << "credentials of a redirect target were sent";
}

// ---- time limits run on the monotonic clock: a step of the wall clock changes nothing
// Wine cannot step the system clock of a test run, so the test steps the program's wall clock
// through its seam (foundation/clocks.h), half a second into each download.

namespace {

std::atomic<int64_t> g_wallStepAtMs{0}; // monotonic time of the step
std::atomic<int64_t> g_wallStepMs{0};

int64_t SteppedWallClock()
{
    using namespace std::chrono;
    const int64_t real =
        duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    return MonotonicNowMs() >= g_wallStepAtMs.load() ? real + g_wallStepMs.load() : real;
}

struct WallStepCase {
    const char* name;
    int kind; // 4 description, 5 file part
    const char* path; // on the misbehaving server
    int begin;
    int64_t stepMs;
    bool shortWindow; // the rate window of the fault table, else the downloader's own limits
    const char* event; // the last callback
    int error;
    int bytes; // of a whole answer from `begin`; -1: none
};

const int64_t kOneDayMs = 24LL * 60 * 60 * 1000;

const WallStepCase kWallStepCases[] = {
    // A step forward past every deadline ends nothing.
    {"forward during a description", 4, "/midpause/small", 0, kOneDayMs, false, "updatexml", 0,
     kSmall},
    {"forward during a file part", 5, "/midpause/big", 1000, kOneDayMs, false, "part", 0,
     kBig - 1000},
    // A step back suspends nothing: a trickle still ends as too slow.
    {"back during a trickle", 5, "/trickle/big", 0, -kOneDayMs, true, "error", kErrorTooSlow, -1},
};

} // namespace

TEST(NetWallClockStep, NeitherEndsNorSuspendsTheTimeLimits)
{
    if (Port("MISBEHAVE").empty())
        GTEST_SKIP() << "needs the loopback servers of net_servers.py";
    const std::string whole = ReadHostFile(Env("NET_TEST_WWW") + "/files/big.bin");
    ASSERT_EQ(static_cast<size_t>(kBig), whole.size());
    const std::string server = "http://127.0.0.1:" + Port("MISBEHAVE");
    CNetTransport transport;
    ASSERT_TRUE(transport.Start(kThreadWait));
    struct RestoreOnExit {
        CNetTransport& transport;
        ~RestoreOnExit()
        {
            SetWallClockSource(nullptr);
            transport.PostQuit();
            EXPECT_TRUE(transport.Stop(kThreadWait));
        }
    } restoreOnExit{transport};
    TransportSettings settings;
    settings.agent = "LauncherTest/1.0";
    ASSERT_TRUE(transport.OpenSession(settings));
    for (const WallStepCase& c : kWallStepCases) {
        SCOPED_TRACE(c.name);
        RecordingNotify notify;
        CDownloader downloader;
        downloader.SetTransport(&transport);
        downloader.SetNotify(&notify);
        downloader.SetContextName("CLogic thread");
        downloader.SetServerUrl(server);
        if (c.shortWindow)
            downloader.SetTimeLimits(kAnswerAllowanceMs, kShortWindowMs, kShortWindowBytes);
        UiWindow ui(&downloader);
        downloader.SetUiWindow(ui.window);
        g_wallStepMs = c.stepMs;
        g_wallStepAtMs = MonotonicNowMs() + 500;
        SetWallClockSource(&SteppedWallClock);
        if (c.kind == 4)
            ASSERT_TRUE(downloader.DownloadUpdateXml(c.path));
        else
            ASSERT_TRUE(downloader.DownloadUpdate(c.path, c.begin, kBig - c.begin));
        const bool finished = PumpUntil([&] { return Finished(notify); }, 20000);
        SetWallClockSource(nullptr);
        ASSERT_TRUE(finished) << "the download neither arrived nor ended in 20 s";
        const Event& last = notify.events.back();
        EXPECT_EQ(c.event, last.what);
        EXPECT_EQ(c.error, last.what == "error" ? last.b : 0) << std::hex << last.b;
        if (c.bytes >= 0) {
            const std::string expected =
                whole.substr(static_cast<size_t>(c.begin), static_cast<size_t>(c.bytes));
            EXPECT_EQ(expected.size(), last.body.size());
            EXPECT_TRUE(expected == last.body);
            EXPECT_FALSE(last.flag);
        }
        EXPECT_TRUE(downloader.Detach(5000));
    }
}
