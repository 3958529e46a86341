// Linked into LauncherTestSeams only, in place of the product's fixed wait: the end-to-end
// tests shorten the wait for the client's start signal with LAUNCHER_TEST_CLIENT_START_WAIT_MS
// (never longer than the product's).
#include <cstdlib>

#include "launcher/client/client_start_win.h"

DWORD ClientStartWaitMs()
{
    const char* text = std::getenv("LAUNCHER_TEST_CLIENT_START_WAIT_MS");
    if (!text || !*text)
        return kClientStartWaitMs;
    char* end = nullptr;
    unsigned long value = std::strtoul(text, &end, 10);
    if (*end || value == 0 || value > kClientStartWaitMs)
        return kClientStartWaitMs;
    return static_cast<DWORD>(value);
}
