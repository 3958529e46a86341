/*
 * Supplies the TestLeavesRequestUnsent that holds back no request of any type.
 */
#include "launcher/download/file_request_win.h"

bool TestLeavesRequestUnsent(int)
{
    return false;
}
