#pragma once

#include <exception>

// An exception must never cross a window procedure or a system callback: with this toolchain it
// would end the process. Procedures catch it, store it here and return a neutral result; the code
// that called into the system (window creation, the message loop, a send) rethrows it afterwards.
// UI thread only: one pending exception per thread, the first one wins.
void StorePendingException(std::exception_ptr error);
bool HasPendingException();
// Clears the stored exception and rethrows it; does nothing when none is stored.
void RethrowPendingException();
void ClearPendingException();

// Runs body(); an exception it throws is stored and fallback is returned instead.
template <class Result, class Body>
Result CatchIntoPending(Result fallback, Body body)
{
    try {
        return body();
    } catch (...) {
        StorePendingException(std::current_exception());
        return fallback;
    }
}
