#include "foundation/system_random_win.h"

#include <windows.h>

#include <cstdint>

#include "foundation/system_library_win.h"

namespace {

typedef LONG(WINAPI* BCryptGenRandomFn)(void* algorithm, PUCHAR buffer, ULONG length, ULONG flags);
typedef BOOLEAN(WINAPI* RtlGenRandomFn)(PVOID buffer, ULONG length);

const ULONG kUseSystemPreferredRng = 0x00000002; // BCRYPT_USE_SYSTEM_PREFERRED_RNG

} // namespace

bool SystemRandomBytes(void* buffer, size_t length)
{
    if (buffer == nullptr || length > 0xFFFFFFFFu)
        return false;
    const ULONG count = static_cast<ULONG>(length);
    // bcrypt.dll is no KnownDLL, so it is taken from the system folder at run time.
    if (auto generate = SystemFunction<BCryptGenRandomFn>(L"bcrypt.dll", "BCryptGenRandom")) {
        if (generate(nullptr, static_cast<PUCHAR>(buffer), count, kUseSystemPreferredRng) == 0)
            return true;
    }
    // RtlGenRandom is exported by advapi32.dll under the name SystemFunction036.
    if (auto generate = SystemFunction<RtlGenRandomFn>(L"advapi32.dll", "SystemFunction036"))
        return generate(buffer, count) != FALSE;
    return false;
}
