#pragma once

// Whether a request of the controller goes out. Launcher.exe sends every request; the never
// shipped test build can be told to leave some of one kind unsent, as a transport that refuses
// them would: LAUNCHER_TEST_UNSENT_<KIND>_REQUESTS=N leaves the first N unsent, =S:N sends the
// first S and leaves the N after them unsent (KIND: CUD, KB, LICENSE, UPDATE_XML, FILE).
#include <string>

#include "launcher/download/retry_rules.h"
#include "net/downloader_win.h"

// True when the test build holds this request back (source: the downloader's request type).
bool TestLeavesRequestUnsent(int source);

// The request of one byte range of a queued file; false when it could not be sent.
inline bool SendFileRequest(CDownloader& downloader, const std::string& url, int begin, int length)
{
    return !TestLeavesRequestUnsent(kSourceFilePart) &&
           downloader.DownloadUpdate(url, begin, length);
}
