// One file to fetch and the controller's queue of them, filled by the checker.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/url_components.h"

struct DownloadQueueEntry {
    // The pack file as the build description gives it, or the new launcher's marker
    // (kNewLauncherEntryName of the launcher's download rules).
    std::string name;
    NetEx::CUrlComponents url; // empty for packs (the build's base URL applies)
    uint32_t crc = 0;
    int64_t size = 0; // byte counts are 64-bit: a pack may pass 2 GiB
    int64_t received = 0;
    int64_t remaining = 0;
};

typedef std::vector<DownloadQueueEntry> DownloadQueue;

// Download byte counters, UI thread only (the checker resets and sums the total under its lock
// while the controller waits for it). 64-bit: the packs of one download can pass 4 GiB together.
extern uint64_t g_downloadTotalBytes;
extern uint64_t g_downloadReceivedBytes;
extern uint64_t g_downloadCheckpointBytes;
