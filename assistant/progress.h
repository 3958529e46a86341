// Progress pacing and the per-file progress of the long walks.
#pragma once

#include <cstdint>

// Decides whether a progress value goes out: paced values at most every 56 ms, 0 and 100 always.
class ProgressPacer {
public:
    bool ShouldSend(int percent, bool paced, uint32_t nowTicks) const;
    void MarkSent(uint32_t nowTicks);

private:
    bool m_sentAny = false;
    uint32_t m_lastTicks = 0;
};

// One step of a file-by-file walk mapped to 1..99; Step returns the value to send or -1.
class FileProgress {
public:
    void Reset(int64_t total);
    int Step();

private:
    int64_t m_done = 0;
    int64_t m_total = 1;
    int m_last = 0;
};
