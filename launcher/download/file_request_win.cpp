#include "launcher/download/file_request_win.h"

bool SendFileRequest(CDownloader& downloader, const std::string& url, int begin, int length)
{
    return downloader.DownloadUpdate(url, begin, length);
}
