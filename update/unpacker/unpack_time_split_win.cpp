/*
 * Collects performance counter ticks per step and turns them into seconds and a line of text. A
 * CTimer takes the start on creation and adds the elapsed ticks when its scope ends, so early
 * returns are counted too.
 */
#include "update/unpacker/unpack_time_split_win.h"

#include <cwchar>

namespace {

int64_t Now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

} // namespace

// With a null split the clock is not read, and the destructor adds nothing.
CUnpackTimeSplit::CTimer::CTimer(CUnpackTimeSplit* split, Step step)
    : m_split(split), m_step(step), m_start(split ? Now() : 0)
{
}

CUnpackTimeSplit::CTimer::~CTimer()
{
    if (m_split)
        m_split->Add(m_step, Now() - m_start);
}

double CUnpackTimeSplit::Seconds(Step step) const
{
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0)
        return 0;
    return double(m_ticks[step]) / double(frequency.QuadPart);
}

std::wstring CUnpackTimeSplit::Text() const
{
    const double total = Seconds(kTotal);
    // Unpacking is not timed itself but is what remains: 10 s in total less 2, 3 and 1 leave 4 s.
    double rest = total - Seconds(kReading) - Seconds(kWriting) - Seconds(kFiles);
    if (rest < 0)
        rest = 0;
    wchar_t text[200];
    swprintf(text, sizeof(text) / sizeof(text[0]),
             L"%.2f s: reading packages %.2f s, unpacking %.2f s, writing files %.2f s, creating "
             L"and closing files %.2f s",
             total, Seconds(kReading), rest, Seconds(kWriting), Seconds(kFiles));
    return text;
}
