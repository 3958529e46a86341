#pragma once

// The request of one byte range of a queued file.
#include <string>

#include "net/downloader_win.h"

// Sends the request through the downloader; false when it could not be sent. Launcher.exe
// sends every request; the never shipped test build can be told to leave the first N unsent
// (LAUNCHER_TEST_UNSENT_FILE_REQUESTS=N), as a transport that refuses them would.
bool SendFileRequest(CDownloader& downloader, const std::string& url, int begin, int length);
