#include "net/request_time_limits.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "net/download_errors.h"
#include "net/download_rules.h"

using namespace NetEx;

TEST(RequestTimeLimits, ExpectedBodyBytes)
{
    AnswerExpectation description;
    description.maxBody = kMaxUpdateXmlBytes;
    AnswerExpectation part;
    part.ranged = true;
    part.begin = 1000;
    part.end = 1000 + 4999;
    part.maxBody = kMaxFilePartBytes;
    AnswerExpectation openPart = part;
    openPart.end = AnswerExpectation::kOpenEnd;
    AnswerExpectation probe = description;
    probe.headRequest = true;
    AnswerExpectation unbounded;
    AnswerHead announced;
    announced.bodyLength = 1234;
    AnswerHead silent;
    AnswerHead oversized;
    oversized.bodyLength = int64_t(kMaxUpdateXmlBytes) + 1;

    struct Case {
        const char* name;
        const AnswerExpectation& asked;
        const AnswerHead* head;
        int64_t bytes;
    } cases[] = {
        {"description before its head: the kind's limit", description, nullptr, kMaxUpdateXmlBytes},
        {"description with a length", description, &announced, 1234},
        {"description without a length", description, &silent, kMaxUpdateXmlBytes},
        {"a length over the limit counts as the limit", description, &oversized,
         kMaxUpdateXmlBytes},
        {"part before its head: the asked range", part, nullptr, 5000},
        {"part with its head", part, &announced, 1234},
        {"open range before its head: the kind's limit", openPart, nullptr, kMaxFilePartBytes},
        {"HEAD request: no body", probe, nullptr, 0},
        {"nothing known, no limit", unbounded, nullptr, -1},
        {"no limit, a length", unbounded, &announced, 1234},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.bytes, ExpectedBodyBytes(c.asked, c.head)) << c.name;
}

TEST(RequestTimeLimits, DeadlineGrowsWithTheSizeAtTheMinimumRate)
{
    const int64_t kMax = std::numeric_limits<int64_t>::max();
    struct Case {
        uint32_t allowanceMs, windowMs, minBytes;
        int64_t bytes;
        int64_t deadlineMs;
    } cases[] = {
        {120000, 30000, 8192, 0, 120000},
        {120000, 30000, 8192, 8192, 150000},
        {120000, 30000, 8192, 1, 120004}, // rounded up
        // The largest build description at the shipped limits: 34 hours and 2 minutes.
        {kAnswerAllowanceMs, kRateWindowMs, kMinWindowBytes, kMaxUpdateXmlBytes,
         120000 + 4096LL * 30000},
        {kAnswerAllowanceMs, kRateWindowMs, kMinWindowBytes, kMaxKBPackageBytes,
         120000 + 32768LL * 30000},
        {1500, 2000, 4096, 3 * 1024 * 1024 + 123,
         1500 + (3LL * 1024 * 1024 + 123) * 2000 / 4096 + 1},
        {1000, 0, 8192, 1 << 20, 1000}, // no rate rule: the allowance alone
        {1000, 30000, 0, 1 << 20, 1000},
        {1000, 30000, 8192, -1, -1}, // unknown size: no deadline
        {1000, 4000000000u, 1, kMax / 2, kMax}, // saturates
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.deadlineMs, DeadlineAfterSendMs(c.allowanceMs, c.windowMs, c.minBytes, c.bytes))
            << c.allowanceMs << " " << c.windowMs << " " << c.minBytes << " " << c.bytes;
}

// A download on a line just above the minimum rate, long past the allowance.
TEST(RequestTimeLimits, SteadyProgressOutlastsTheAllowance)
{
    CRequestTimeLimits limits;
    limits.Set(1000, 2000, 4096);
    const int64_t start = 0; // the monotonic clock may start anywhere, 0 included
    limits.Start(start);
    const int64_t bytes = 40 * 4096;
    int64_t now = start;
    for (int window = 0; window < 40; ++window) {
        now += 2000;
        limits.CountArrived(4096);
        ASSERT_EQ(0, limits.Check(now, bytes)) << "window " << window;
    }
    EXPECT_GT(now - start, 1000 * 50);
}

TEST(RequestTimeLimits, TooSlowAndDeadline)
{
    struct Step {
        int64_t atMs;
        uint32_t arrived; // before the check
        int expected;
    };
    struct Case {
        const char* name;
        int64_t expectedBytes;
        std::vector<Step> steps;
    } cases[] = {
        {"a window short of its minimum", 1 << 20, {{1000, 4095, 0}, {2000, 0, kErrorTooSlow}}},
        {"nothing at all before the head", -1, {{1999, 0, 0}, {2000, 0, kErrorTooSlow}}},
        {"windows kept, then the deadline of a small answer",
         8192, // deadline 1000 + 4000
         {{2000, 4096, 0}, {4000, 4096, 0}, {4999, 4096, 0}, {5000, 0, kErrorDeadlinePassed}}},
        {"HEAD answer: the allowance alone", 0, {{999, 0, 0}, {1000, 0, kErrorDeadlinePassed}}},
    };
    for (const Case& c : cases) {
        CRequestTimeLimits limits;
        limits.Set(1000, 2000, 4096);
        limits.Start(0);
        for (const Step& step : c.steps) {
            limits.CountArrived(step.arrived);
            EXPECT_EQ(step.expected, limits.Check(step.atMs, c.expectedBytes))
                << c.name << " at " << step.atMs;
        }
    }
}

TEST(RequestTimeLimits, NothingBeforeTheStartAndNothingWhenOff)
{
    CRequestTimeLimits notStarted;
    notStarted.Set(1000, 2000, 4096);
    EXPECT_EQ(0, notStarted.Check(1000000, 0));
    CRequestTimeLimits off;
    off.Set(0, 0, 0);
    off.Start(5);
    EXPECT_EQ(0, off.Check(int64_t(1) << 40, 1 << 20));
}
