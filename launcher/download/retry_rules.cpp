/*
 * Decides what follows a failed request, without touching a window or the network. A failure first
 * passes through PlanNetError and CountAttempt, which choose the timer and the new count. When
 * that timer fires, RunRetryTimer asks the road for a repeat, then a server, then client data,
 * then the user, and stops at the first that works. The attempt counter is held by the caller.
 */
#include "launcher/download/retry_rules.h"

#include "net/download_errors.h"

namespace {

const int kConnectionAborted = 12030;

} // namespace

bool IsBusyStatus(int status)
{
    return status == 502 || status == 503;
}

bool IsStalledServer(int error, int status)
{
    return NetEx::IsTimeoutError(error) || (error == kConnectionAborted && status == 0);
}

int CountAttempt(int attempts, int status, int error)
{
    // Any value above kMaxAttempts will do: 6 fails AttemptsLeft at the next timer. A 502 is busy
    // too, but counts one like other failures.
    if (status == 503 || IsStalledServer(error, status))
        return kMaxAttempts + 1;
    return attempts + 1;
}

bool AttemptsLeft(int attempts)
{
    return attempts <= kMaxAttempts;
}

NetErrorPlan PlanNetError(int source)
{
    NetErrorPlan plan;
    switch (source) {
    case kSourceClientData:
        // Client data failures are not counted, because each timer moves to another address.
        plan.keepText = true;
        plan.timer = kTimerClientData;
        break;
    case kSourceSystemUpdate:
        plan.fatal = true;
        break;
    case kSourceLicense:
        plan.countAttempt = plan.keepText = true;
        plan.timer = kTimerLicense;
        break;
    case kSourceUpdateXml:
        plan.countAttempt = plan.keepText = true;
        plan.timer = kTimerUpdateXml;
        break;
    case kSourceFilePart:
        plan.countAttempt = plan.keepText = true;
        plan.timer = kTimerFilePart;
        break;
    default:
        break;
    }
    return plan;
}

int StepOfTimer(unsigned timer)
{
    switch (timer) {
    case kTimerClientData:
        return 0;
    case kTimerLicense:
        return kStepLicense;
    case kTimerUpdateXml:
        return kStepUpdateXml;
    case kTimerFilePart:
        return kStepFile;
    default:
        return -1;
    }
}

RetryOutcome RunRetryTimer(unsigned timer, bool finishing, int& failedStep, IRetryRoad& road)
{
    const int step = StepOfTimer(timer);
    if (step < 0)
        return RetryOutcome::kNotRetryTimer;
    if (finishing)
        return RetryOutcome::kFinishing;
    if (step != 0) {
        if (road.RetryStep(step))
            return RetryOutcome::kRetried;
        // Must be set before the server changes, since the road repeats the step recorded here.
        failedStep = step;
        if (road.SelectNextServer()) {
            road.RepeatOnSelectedServer(step);
            return RetryOutcome::kNextServer;
        }
        // A typed address goes to the user before the data addresses are tried.
        if (road.CustomAddressPending()) {
            road.AskUser(failedStep);
            return RetryOutcome::kAskedUser;
        }
    }
    // Step 0 arrives here directly, with failedStep still naming the earlier failure.
    if (road.SelectNextDataAddress()) {
        road.FetchClientData();
        return RetryOutcome::kClientData;
    }
    road.AskUser(failedStep);
    return RetryOutcome::kAskedUser;
}
