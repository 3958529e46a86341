#pragma once
// The time limits of one request. Times are milliseconds of the monotonic clock
// (foundation/clocks.h), so a step of the wall clock changes nothing here.
//
// A request is bound by its progress: at least `minWindowBytes` must arrive within every rate
// window of `windowMs`. Its overall deadline grows with the size of the answer: the allowance
// (connection, head, a slow start) plus the time the expected body takes at that same minimum
// rate. So an answer that keeps the minimum rate always arrives whole, however large it is, and
// every request still ends within a bounded time.
#include <cstdint>

namespace NetEx {

struct AnswerExpectation;
struct AnswerHead;

// Body bytes the deadline is reckoned for: the length the accepted head announces (none for a
// HEAD request), else the asked range, else the largest body of the kind; -1 when none of them
// is known (no overall deadline then: the rate rule alone bounds the request).
int64_t ExpectedBodyBytes(const AnswerExpectation& asked, const AnswerHead* acceptedHead);

// Milliseconds from sending to the deadline for `expectedBytes` (-1: none, the result is -1).
// Without a rate rule (a window or a minimum of 0) the deadline is the allowance alone.
int64_t DeadlineAfterSendMs(uint32_t allowanceMs, uint32_t windowMs, uint32_t minWindowBytes,
                            int64_t expectedBytes);

class CRequestTimeLimits {
public:
    // A zero allowance, window or minimum turns that part of the rule off.
    void Set(uint32_t allowanceMs, uint32_t windowMs, uint32_t minWindowBytes);
    // The request was sent: the deadline and the first rate window start.
    void Start(int64_t nowMs);
    bool IsStarted() const { return m_started; }
    int64_t SentAtMs() const { return m_sentAtMs; }
    void CountArrived(uint32_t bytes) { m_windowBytes += bytes; }
    // 0 while the request keeps its limits, else kErrorDeadlinePassed or kErrorTooSlow
    // (download_errors.h). A rate window that ended well starts the next one.
    int Check(int64_t nowMs, int64_t expectedBytes);

private:
    uint32_t m_allowanceMs = 0;
    uint32_t m_windowMs = 0;
    uint32_t m_minWindowBytes = 0;
    bool m_started = false;
    int64_t m_sentAtMs = 0;
    int64_t m_windowStartMs = 0;
    uint64_t m_windowBytes = 0;
};

} // namespace NetEx
