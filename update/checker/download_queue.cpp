#include "update/checker/download_queue.h"

uint32_t g_downloadTotalBytes = 0;
uint32_t g_downloadReceivedBytes = 0;
uint32_t g_downloadCheckpointBytes = 0;
