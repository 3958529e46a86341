#include "launcher/messages/own_posts.h"

bool OwnPostLedger::Record(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_posts.size() >= kMaxRecords)
        return false;
    m_posts.push_back(Post{message, wParam, lParam});
    return true;
}

bool OwnPostLedger::Take(uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    std::lock_guard<std::mutex> hold(m_lock);
    for (auto it = m_posts.begin(); it != m_posts.end(); ++it) {
        if (it->message == message && it->wParam == wParam && it->lParam == lParam) {
            m_posts.erase(it);
            return true;
        }
    }
    return false;
}
