/*
 * Defines the download byte counters, all starting at zero.
 */
#include "update/checker/download_queue.h"

uint64_t g_downloadTotalBytes = 0;
uint64_t g_downloadReceivedBytes = 0;
uint64_t g_downloadCheckpointBytes = 0;
