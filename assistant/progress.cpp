/*
 * Paces progress messages by tick count and turns step counts into percentages; ShouldSend changes
 * nothing, so pacing works only when the caller reports a send through MarkSent.
 */
#include "assistant/progress.h"

bool ProgressPacer::ShouldSend(int percent, bool paced, uint32_t nowTicks) const
{
    if (!paced || !m_sentAny || percent == 0 || percent == 100)
        return true;
    // Unsigned difference, so a wrapped tick counter still paces correctly.
    return static_cast<uint32_t>(nowTicks - m_lastTicks) > 55u;
}

void ProgressPacer::MarkSent(uint32_t nowTicks)
{
    m_sentAny = true;
    m_lastTicks = nowTicks;
}

void FileProgress::Reset(int64_t total)
{
    m_done = 0;
    m_total = total;
    m_last = 0;
}

int FileProgress::Step()
{
    ++m_done;
    if (m_total <= 0)
        return -1;
    int64_t percent = m_done * 100 / m_total;
    // Maps 0..100 to 1..99: step 50 of 200 gives 25, then 25 * 98 / 100 + 1 = 25.
    int64_t shown = percent * 98 / 100 + 1;
    if (shown == m_last)
        return -1;
    m_last = static_cast<int>(shown);
    if (shown < 1)
        shown = 1;
    if (shown > 99)
        shown = 99;
    return static_cast<int>(shown);
}
