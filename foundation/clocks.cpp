/*
 * Reads the system and steady clocks in milliseconds, with an atomic function pointer that can
 * replace the wall clock for the whole program.
 */
#include "foundation/clocks.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<WallClockSource> g_wallClockSource{nullptr};

} // namespace

int64_t WallClockNowMs()
{
    // Loaded once, so the pointer tested is the one called.
    const WallClockSource source = g_wallClockSource.load();
    if (source)
        return source();
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int64_t MonotonicNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SetWallClockSource(WallClockSource source)
{
    g_wallClockSource.store(source);
}
