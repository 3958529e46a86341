#pragma once

#include <cstdint>

// The program's two clocks.
//
// The wall clock (milliseconds since 1970-01-01 UTC) dates things: log lines, the time argument of
// a request. The user or a time service may step it forward or back at any moment.
// The monotonic clock (milliseconds since an arbitrary start) never steps: every time limit and
// every measured duration runs on it, so a step of the wall clock neither ends nor suspends them.

int64_t WallClockNowMs();
int64_t MonotonicNowMs();

// Tests step the wall clock by putting their own in its place; nullptr restores the system's.
using WallClockSource = int64_t (*)();
void SetWallClockSource(WallClockSource source);
