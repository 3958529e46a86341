#pragma once
// The one retry policy of every request of the launcher: the same request again on a one-shot
// timer while attempts last, then the next server, then the client update data from the next
// data-update address, then the user. No system calls: the controller is the road it drives.
#include <string>

// Request sources as the downloader reports them.
enum NetSource {
    kSourceClientData = 1,
    kSourceSystemUpdate = 2,
    kSourceLicense = 3,
    kSourceUpdateXml = 4,
    kSourceFilePart = 5,
    kSourceAffiliate = 6,
};

// Failed steps (message states) that the retry repeats.
enum FailedStep {
    kStepLicense = 5,
    kStepUpdateXml = 6,
    kStepFile = 7,
    kStepAssistant = 9,
};

// The one-shot retry timers of the dialog, 1000 ms each.
enum RetryTimer {
    kTimerClientData = 2222,
    kTimerLicense = 2223,
    kTimerUpdateXml = 2224,
    kTimerFilePart = 2225,
};
const unsigned kRetryDelayMs = 1000;
const int kMaxAttempts = 5;

// Busy answers carry the server's own text.
bool IsBusyStatus(int status);
// No answer in time: WinINet's time-out, the transport's deadline and rate limits, and a
// connection that ended before any answer head came (WinINet says 12030 for a stalled server
// that finally closes).
bool IsStalledServer(int error, int status);
// The attempt counter after a failure: a busy 503 or a stalled server ends the server's
// attempts at once (the next timer moves on), anything else counts one.
int CountAttempt(int attempts, int status, int error);
// Attempts left on this server.
bool AttemptsLeft(int attempts);

// What a failure report of the downloader leads to.
struct NetErrorPlan {
    bool countAttempt = false;
    int timer = 0; // 0: no timer
    bool fatal = false; // the operating-system update is never repeated
    bool keepText = false; // the failure text is kept for the retry message
};
NetErrorPlan PlanNetError(int source);

// The step a retry timer repeats (kStepLicense, kStepUpdateXml, kStepFile), 0 for the client
// data timer, -1 for any other timer.
int StepOfTimer(unsigned timer);

// The controller as the retry road sees it.
class IRetryRoad {
public:
    virtual ~IRetryRoad() = default;
    // Repeats the step's request on the same server; false when the attempts are used up (or
    // there is nothing to ask for).
    virtual bool RetryStep(int step) = 0;
    // Selects the next server address of the client update data; false when none is left.
    virtual bool SelectNextServer() = 0;
    // Uses the selected server and repeats the failed step there with attempt 1.
    virtual void RepeatOnSelectedServer(int step) = 0;
    // A server address typed by the user waits to be accepted.
    virtual bool CustomAddressPending() = 0;
    // Selects the next data-update address; false when the client data has none left.
    virtual bool SelectNextDataAddress() = 0;
    // Fetches the client update data from the selected data-update address (attempt 1).
    virtual void FetchClientData() = 0;
    // Every address failed: the edit box for a typed address, or Retry/Cancel.
    virtual void AskUser(int step) = 0;
};

// What the timer led to, for logs and tests.
enum class RetryOutcome {
    kNotRetryTimer,
    kFinishing,
    kRetried,
    kNextServer,
    kClientData,
    kAskedUser,
};

// The timer callback: repeat, next server, client data, user - in this order.
RetryOutcome RunRetryTimer(unsigned timer, bool finishing, int& failedStep, IRetryRoad& road);
