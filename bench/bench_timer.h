#pragma once

// A plain timer for the benchmarks: runs a piece of work a number of times, keeps the best
// round, and reports throughput next to a reference measured in the same run.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>

namespace bench {

// Best wall time of `rounds` runs, in seconds.
inline double BestSeconds(const std::function<void()>& work, int rounds = 5)
{
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        auto start = std::chrono::steady_clock::now();
        work();
        std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() < best)
            best = took.count();
    }
    return best;
}

inline double MegabytesPerSecond(uint64_t bytes, double seconds)
{
    return seconds > 0 ? static_cast<double>(bytes) / (1024.0 * 1024.0) / seconds : 0.0;
}

// Prints both figures and "ratio: x" (ours / reference; above 1 means ours is faster).
inline double ReportRatio(const char* what, uint64_t bytes, double oursSeconds,
                          double referenceSeconds, const char* referenceName)
{
    double ours = MegabytesPerSecond(bytes, oursSeconds);
    double reference = MegabytesPerSecond(bytes, referenceSeconds);
    double ratio = reference > 0 ? ours / reference : 0.0;
    std::printf("%s: ours %.1f MB/s, %s %.1f MB/s\n", what, ours, referenceName, reference);
    std::printf("ratio: %.3f\n", ratio);
    return ratio;
}

} // namespace bench
