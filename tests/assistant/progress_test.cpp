/*
 * Feeds ProgressPacer and FileProgress literal tick counts and totals, so no clock and no real
 * files take part. The pacer only answers whether a value may go out; the caller reports each send
 * with MarkSent, and the wait is measured from there. FileProgress takes its total in Reset, and
 * Step then returns a percentage or -1 for nothing to send.
 */
#include "assistant/progress.h"

#include <gtest/gtest.h>

TEST(AssistantWirePacing, PacedValuesNeedMoreThan55Ms)
{
    ProgressPacer pacer;
    EXPECT_TRUE(pacer.ShouldSend(5, true, 1000)); // nothing sent yet
    pacer.MarkSent(1000);
    EXPECT_FALSE(pacer.ShouldSend(10, true, 1055));
    EXPECT_TRUE(pacer.ShouldSend(10, true, 1056));
    // One millisecond after a send, 0, 100 and a value passed with false still go out.
    EXPECT_TRUE(pacer.ShouldSend(0, true, 1001));
    EXPECT_TRUE(pacer.ShouldSend(100, true, 1001));
    EXPECT_TRUE(pacer.ShouldSend(10, false, 1001));
}

TEST(AssistantWirePacing, TickCounterWrapStillPaces)
{
    ProgressPacer pacer;
    pacer.MarkSent(0xFFFFFFF0u);
    // The unsigned difference survives the wrap: 0x10 - 0xFFFFFFF0 is 0x20.
    EXPECT_FALSE(pacer.ShouldSend(20, true, 0x10u)); // 32 ms later
    EXPECT_TRUE(pacer.ShouldSend(20, true, 0x40u)); // 80 ms later
}

TEST(AssistantWireFileProgress, TotalTwoShowsFiftyThenNinetyNine)
{
    FileProgress progress;
    progress.Reset(2);
    EXPECT_EQ(progress.Step(), 50);
    EXPECT_EQ(progress.Step(), 99);
}

TEST(AssistantWireFileProgress, RepeatedValueIsNotSentAgain)
{
    FileProgress progress;
    progress.Reset(200);
    EXPECT_EQ(progress.Step(), 1);
    EXPECT_EQ(progress.Step(), -1); // still 1
    EXPECT_EQ(progress.Step(), -1);
    EXPECT_EQ(progress.Step(), 2);
}

TEST(AssistantWireFileProgress, NonPositiveTotalSendsNothingAndOverrunIsClamped)
{
    FileProgress progress;
    progress.Reset(0);
    EXPECT_EQ(progress.Step(), -1);
    progress.Reset(1);
    EXPECT_EQ(progress.Step(), 99);
    // Unlike the repeated 1 above, a clamped 99 is returned again.
    EXPECT_EQ(progress.Step(), 99); // 200 % computes 197, shown as 99
}
