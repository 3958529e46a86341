#pragma once
// Where the unpacker thread's time goes: reading packages, creating and closing files, writing
// their bytes, and the rest (unpacking and copying). Logged once an update's unpacking ends,
// so a slow machine shows which of them to look at.
#include <windows.h>

#include <cstdint>
#include <string>

class CUnpackTimeSplit {
public:
    enum Step { kTotal, kReading, kWriting, kFiles, kStepCount };

    // Adds the time from its construction to its destruction to one step.
    class CTimer {
    public:
        CTimer(CUnpackTimeSplit* split, Step step);
        ~CTimer();
        CTimer(const CTimer&) = delete;
        CTimer& operator=(const CTimer&) = delete;

    private:
        CUnpackTimeSplit* m_split;
        Step m_step;
        int64_t m_start;
    };

    void Add(Step step, int64_t ticks) { m_ticks[step] += ticks; }
    double Seconds(Step step) const;
    // "2.41 s: reading packages 0.20 s, unpacking 1.52 s, writing files 0.61 s, creating and
    // closing files 0.08 s" (unpacking is what the other steps leave of the total).
    std::wstring Text() const;

private:
    int64_t m_ticks[kStepCount] = {};
};
