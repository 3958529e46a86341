#pragma once
// The messages the launcher posts to its own window (its threads and the controller itself):
// window messages carry no sender, so such a message is acted on only when the launcher
// recorded that it posted it. A record is taken once; a forged copy finds none.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class OwnPostLedger {
public:
    // Posts wait for the UI thread briefly; more than this many at once is a fault.
    static const size_t kMaxRecords = 64;

    // Any thread. False when the ledger is full (the post must then not be made).
    bool Record(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // Any thread. True and the record removed when it was recorded and not taken yet.
    bool Take(uint32_t message, uintptr_t wParam, intptr_t lParam);

private:
    struct Post {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::mutex m_lock;
    std::vector<Post> m_posts;
};
