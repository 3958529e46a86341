// UnRAR's only use of powrprof.dll is SetSuspendState (its "sleep or hibernate when done" switch,
// which the launcher never sets). powrprof.dll is no KnownDLL: imported statically, a copy planted
// beside the launcher would be loaded. This definition takes the place of the import library's
// and calls the system folder's DLL, loaded at the first call.
#include "foundation/system_library_win.h"

#include <windows.h>
#include <powrprof.h>

extern "C" BOOLEAN WINAPI SetSuspendState(BOOLEAN hibernate, BOOLEAN force,
                                          BOOLEAN wakeupEventsDisabled)
{
    using Function = BOOLEAN(WINAPI*)(BOOLEAN, BOOLEAN, BOOLEAN);
    static const Function system = SystemFunction<Function>(L"powrprof.dll", "SetSuspendState");
    if (!system) {
        ::SetLastError(ERROR_PROC_NOT_FOUND);
        return FALSE;
    }
    return system(hibernate, force, wakeupEventsDisabled);
}
