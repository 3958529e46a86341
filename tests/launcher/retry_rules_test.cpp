/*
 * Runs the retry rules against a fake network in which every request fails, and records the order
 * in which help is sought. Each failure goes through the error plan and the attempt count to the
 * retry timer, which repeats on the same server, moves to the next, fetches client data naming
 * more servers, or finally asks the user. The fake keeps the counters and the event list that the
 * rules act on, and the loop in RunUntilAsked plays the part of the failing requests and arriving
 * data.
 */
#include "launcher/download/retry_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/download_errors.h"

namespace {

// A network of servers that all fail the same way; the client update data at each
// data-update address names further servers (which fail too).
class FakeRoad : public IRetryRoad {
public:
    std::vector<std::string> servers;
    std::vector<std::vector<std::string>> dataAddresses;
    bool customPending = false;
    int attempts = 1;
    size_t nextServer = 0;
    size_t nextData = 0;
    std::string current = "A";
    std::vector<std::string> events;
    bool asked = false;
    bool fetchPending = false;

    bool RetryStep(int) override
    {
        // The failure has already been counted, so the number logged is that of the coming
        // request. False logs nothing and lets the rules go on to the next server.
        if (!AttemptsLeft(attempts))
            return false;
        events.push_back(current + "#" + std::to_string(attempts));
        return true;
    }
    bool SelectNextServer() override
    {
        // The current server changes only on success; once the list is used up it keeps its last
        // name.
        if (nextServer >= servers.size())
            return false;
        current = servers[nextServer++];
        return true;
    }
    void RepeatOnSelectedServer(int) override
    {
        // A new server gets its full number of requests, so the count starts over.
        attempts = 1;
        events.push_back(current + "#1");
    }
    bool CustomAddressPending() override { return customPending; }
    // Only tells whether an address is left. The index moves on when its data arrives, so the
    // fetch that follows logs the right number.
    bool SelectNextDataAddress() override { return nextData < dataAddresses.size(); }
    void FetchClientData() override
    {
        attempts = 1;
        events.push_back("cud" + std::to_string(nextData));
        fetchPending = true;
    }
    void AskUser(int) override
    {
        events.push_back("ask");
        asked = true;
    }
};

struct Outcome {
    const char* name;
    int status;
    int error;
    // Expected number of requests to one server before the rules give it up.
    int requestsPerServer;
};

// Runs the road from a failed first request until the user is asked.
void RunUntilAsked(FakeRoad& road, unsigned timer, int source, const Outcome& outcome)
{
    road.events.push_back(road.current + "#1");
    int failedStep = 0;
    // The limit ends a road that never asks the user, so the assertion after the loop fails and
    // the test does not hang.
    for (int guard = 0; guard < 500 && !road.asked; ++guard) {
        if (road.fetchPending) {
            // The client data arrived: its servers are tried next, or the next address.
            road.fetchPending = false;
            road.servers = road.dataAddresses[road.nextData++];
            road.nextServer = 0;
            if (road.SelectNextServer()) {
                road.RepeatOnSelectedServer(failedStep);
                continue;
            }
            // The data named no server, so the client data timer has to look for the next address
            // or ask the user. It must keep failedStep, which is checked at the end against the
            // step that first failed.
            RunRetryTimer(kTimerClientData, false, failedStep, road);
            continue;
        }
        const NetErrorPlan plan = PlanNetError(source);
        ASSERT_EQ(static_cast<unsigned>(plan.timer), timer);
        if (plan.countAttempt)
            road.attempts = CountAttempt(road.attempts, outcome.status, outcome.error);
        RunRetryTimer(timer, false, failedStep, road);
    }
    ASSERT_TRUE(road.asked);
    EXPECT_EQ(failedStep, StepOfTimer(timer));
}

// The count starts at 1 and a server is left when it reaches 6. An ordinary failure adds one,
// giving requests #1 to #5; a 503 or a time-out jumps straight to 6, giving only #1. Error 12030
// depends on the status: five requests after a 206, one when no status came.
TEST(RetryRoad, AttemptsThenServersThenClientDataThenUser)
{
    const Outcome outcomes[] = {
        {"refused", 0, 12029, 5},
        {"http 404", 404, 0, 5},
        {"cut body", 206, NetEx::kErrorBodyCut, 5},
        {"busy 503", 503, 0, 1},
        {"busy 502", 502, 0, 5},
        {"time-out 12002", 0, 12002, 1},
        {"stalled then closed 12030", 0, 12030, 1},
        {"dropped mid-body 12030", 206, 12030, 5},
        {"too slow", 206, NetEx::kErrorTooSlow, 1},
        {"deadline", 0, NetEx::kErrorDeadlinePassed, 1},
    };
    const std::pair<unsigned, int> sources[] = {{kTimerLicense, kSourceLicense},
                                                {kTimerUpdateXml, kSourceUpdateXml},
                                                {kTimerFilePart, kSourceFilePart}};
    for (const Outcome& outcome : outcomes) {
        for (const auto& source : sources) {
            FakeRoad road;
            road.servers = {"B"};
            road.dataAddresses = {{"C", "D"}, {}};
            RunUntilAsked(road, source.first, source.second, outcome);
            // A, then B, then the client data naming C and D, then a second address naming
            // none, then the user.
            std::vector<std::string> expected;
            for (const char* server : {"A", "B", "cud0", "C", "D", "cud1"}) {
                // The lower-case c marks a client data fetch, which is logged once, and keeps it
                // apart from server C.
                if (server[0] == 'c') {
                    expected.push_back(server);
                    continue;
                }
                for (int i = 1; i <= outcome.requestsPerServer; ++i)
                    expected.push_back(std::string(server) + "#" + std::to_string(i));
            }
            expected.push_back("ask");
            EXPECT_EQ(road.events, expected) << outcome.name << " source " << source.second;
        }
    }
}

// Attempts are spent and an address with server C is available, yet a pending custom address goes
// straight to the user without fetching it.
TEST(RetryRoad, TypedAddressPendingAsksAtOnce)
{
    FakeRoad road;
    road.customPending = true;
    road.dataAddresses = {{"C"}};
    road.attempts = 6;
    int failedStep = 0;
    EXPECT_EQ(RunRetryTimer(kTimerFilePart, false, failedStep, road), RetryOutcome::kAskedUser);
    EXPECT_EQ(failedStep, kStepFile);
    EXPECT_EQ(road.events, std::vector<std::string>{"ask"});
}

// Neither a finishing run nor a timer that is not one for retries may touch failedStep or the
// road.
TEST(RetryRoad, FinishingAndForeignTimersDoNothing)
{
    FakeRoad road;
    int failedStep = 3;
    EXPECT_EQ(RunRetryTimer(kTimerFilePart, true, failedStep, road), RetryOutcome::kFinishing);
    EXPECT_EQ(RunRetryTimer(1, false, failedStep, road), RetryOutcome::kNotRetryTimer);
    EXPECT_EQ(RunRetryTimer(2226, false, failedStep, road), RetryOutcome::kNotRetryTimer);
    EXPECT_TRUE(road.events.empty());
    EXPECT_EQ(failedStep, 3);
}

// Failed client data leads to its own timer without counting an attempt, while a failed system
// update is fatal and has no timer.
TEST(RetryRoad, ErrorPlansBySource)
{
    EXPECT_EQ(PlanNetError(kSourceClientData).timer, kTimerClientData);
    EXPECT_FALSE(PlanNetError(kSourceClientData).countAttempt);
    EXPECT_TRUE(PlanNetError(kSourceSystemUpdate).fatal);
    EXPECT_EQ(PlanNetError(kSourceSystemUpdate).timer, 0);
    EXPECT_EQ(PlanNetError(kSourceFilePart).timer, kTimerFilePart);
    EXPECT_EQ(PlanNetError(kSourceAffiliate).timer, 0);
    EXPECT_EQ(CountAttempt(2, 500, 0), 3);
    EXPECT_EQ(CountAttempt(1, 503, 0), 6);
    // 502 counts as busy here, yet the table above still gives it five requests per server, unlike
    // 503.
    EXPECT_TRUE(IsBusyStatus(502));
    EXPECT_FALSE(IsBusyStatus(504));
}

} // namespace
