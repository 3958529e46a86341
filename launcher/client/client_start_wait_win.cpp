/*
 * Hands out the fixed wait of 120000 ms without any override.
 */
#include "launcher/client/client_start_win.h"

DWORD ClientStartWaitMs()
{
    return kClientStartWaitMs;
}
