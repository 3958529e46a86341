// Linked into LauncherTestSeams only: the end-to-end tests reach a request that cannot be sent
// with LAUNCHER_TEST_UNSENT_FILE_REQUESTS naming how many of the first file requests fail so.
#include "launcher/download/file_request_win.h"

#include <cstdlib>

bool SendFileRequest(CDownloader& downloader, const std::string& url, int begin, int length)
{
    static int unsent = 0;
    const wchar_t* count = _wgetenv(L"LAUNCHER_TEST_UNSENT_FILE_REQUESTS");
    if (count != nullptr && unsent < _wtoi(count)) {
        ++unsent;
        return false;
    }
    return downloader.DownloadUpdate(url, begin, length);
}
