#pragma once
// Posting to the launcher's own window through its ledger of own posts.
#include <windows.h>

#include "launcher/messages/own_posts.h"

// Records the post, then makes it; the record is dropped again when the post fails. Without a
// ledger the message is posted unrecorded.
inline bool PostOwnMessage(OwnPostLedger* ledger, HWND window, UINT message, WPARAM wParam,
                           LPARAM lParam)
{
    if (!window)
        return false;
    if (ledger && !ledger->Record(message, wParam, lParam))
        return false;
    if (PostMessageW(window, message, wParam, lParam))
        return true;
    if (ledger)
        ledger->Take(message, wParam, lParam);
    return false;
}
