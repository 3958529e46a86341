/*
 * Keeps one exception per thread until code outside the system callback can rethrow it.
 */
#include "ui/window/pending_exception_win.h"

namespace {

thread_local std::exception_ptr t_pending;

} // namespace

void StorePendingException(std::exception_ptr error)
{
    if (!t_pending)
        t_pending = error;
}

bool HasPendingException()
{
    return static_cast<bool>(t_pending);
}

void RethrowPendingException()
{
    if (!t_pending)
        return;
    std::exception_ptr error = t_pending;
    // Emptied before the throw, so a later exception can be stored again.
    t_pending = nullptr;
    std::rethrow_exception(error);
}

void ClearPendingException()
{
    t_pending = nullptr;
}
