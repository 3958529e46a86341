/*
 * Works out when one request has run too long or too slowly. Set supplies the limits and Start
 * stamps the sending time. Check then compares the clock with a deadline derived from the expected
 * body size, and the bytes counted since the window opened with the minimum. ExpectedBodyBytes
 * supplies that size and DeadlineAfterSendMs turns it into time.
 */
#include "net/request_time_limits.h"

#include <limits>

#include "net/download_errors.h"
#include "net/download_rules.h"

namespace NetEx {

int64_t ExpectedBodyBytes(const AnswerExpectation& asked, const AnswerHead* acceptedHead)
{
    if (asked.headRequest)
        return 0;
    int64_t bytes = -1;
    if (acceptedHead && acceptedHead->bodyLength >= 0)
        bytes = acceptedHead->bodyLength;
    else if (asked.ranged && asked.end != AnswerExpectation::kOpenEnd && asked.end >= asked.begin)
        bytes = static_cast<int64_t>(asked.end - asked.begin + 1);
    // The cap also stands in for an unknown length: with maxBody 500, both -1 and 800 become 500,
    // while 300 stays.
    if (asked.maxBody != 0 && (bytes < 0 || static_cast<uint64_t>(bytes) > asked.maxBody))
        bytes = static_cast<int64_t>(asked.maxBody);
    return bytes;
}

int64_t DeadlineAfterSendMs(uint32_t allowanceMs, uint32_t windowMs, uint32_t minWindowBytes,
                            int64_t expectedBytes)
{
    if (expectedBytes < 0)
        return -1;
    if (windowMs == 0 || minWindowBytes == 0)
        return allowanceMs;
    // Rounded up: the last bytes get a whole share of their window.
    const uint64_t bytes = static_cast<uint64_t>(expectedBytes);
    // Dividing first keeps bytes * windowMs within int64_t; a larger count saturates instead of
    // wrapping.
    const uint64_t limit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max()) / windowMs;
    if (bytes > limit)
        return std::numeric_limits<int64_t>::max();
    // For 10 bytes, a 100 ms window and a minimum of 3 this gives (1000 + 2) / 3 = 334 ms, not
    // 333.
    const uint64_t atMinimumRate = (bytes * windowMs + minWindowBytes - 1) / minWindowBytes;
    return static_cast<int64_t>(allowanceMs + atMinimumRate);
}

void CRequestTimeLimits::Set(uint32_t allowanceMs, uint32_t windowMs, uint32_t minWindowBytes)
{
    m_allowanceMs = allowanceMs;
    m_windowMs = windowMs;
    m_minWindowBytes = minWindowBytes;
}

void CRequestTimeLimits::Start(int64_t nowMs)
{
    m_started = true;
    m_sentAtMs = nowMs;
    m_windowStartMs = nowMs;
    m_windowBytes = 0;
}

int CRequestTimeLimits::Check(int64_t nowMs, int64_t expectedBytes)
{
    if (!m_started)
        return 0;
    if (m_allowanceMs != 0) {
        const int64_t deadline =
            DeadlineAfterSendMs(m_allowanceMs, m_windowMs, m_minWindowBytes, expectedBytes);
        if (deadline >= 0 && nowMs - m_sentAtMs >= deadline)
            return kErrorDeadlinePassed;
    }
    // The next window opens at the time of this check, so late checks lengthen windows rather than
    // leave uncounted gaps.
    if (m_windowMs != 0 && nowMs - m_windowStartMs >= static_cast<int64_t>(m_windowMs)) {
        if (m_windowBytes < m_minWindowBytes)
            return kErrorTooSlow;
        m_windowStartMs = nowMs;
        m_windowBytes = 0;
    }
    return 0;
}

} // namespace NetEx
