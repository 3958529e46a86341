// Linked into LauncherTestSeams only: the end-to-end tests reach a request that cannot be sent
// through LAUNCHER_TEST_UNSENT_<KIND>_REQUESTS (see file_request_win.h).
#include "launcher/download/file_request_win.h"

#include <cstdlib>
#include <cwchar>

namespace {

// Null for a request type without a variable, which is then never held back.
const wchar_t* VariableOf(int source)
{
    switch (source) {
    case kSourceClientData:
        return L"LAUNCHER_TEST_UNSENT_CUD_REQUESTS";
    case kSourceSystemUpdate:
        return L"LAUNCHER_TEST_UNSENT_KB_REQUESTS";
    case kSourceLicense:
        return L"LAUNCHER_TEST_UNSENT_LICENSE_REQUESTS";
    case kSourceUpdateXml:
        return L"LAUNCHER_TEST_UNSENT_UPDATE_XML_REQUESTS";
    case kSourceFilePart:
        return L"LAUNCHER_TEST_UNSENT_FILE_REQUESTS";
    default:
        return nullptr;
    }
}

} // namespace

bool TestLeavesRequestUnsent(int source)
{
    // One count per request type, kept for the life of the process. It moves only while that
    // type's variable is set.
    static int asked[8] = {};
    const wchar_t* name = VariableOf(source);
    const wchar_t* value = name ? _wgetenv(name) : nullptr;
    if (value == nullptr)
        return false;
    // "2:3" sends requests 0 and 1, holds back 2, 3 and 4, and sends again from 5. _wtoi stops at
    // the colon, so the first call reads just the 2.
    int sentFirst = 0;
    int unsent = _wtoi(value);
    if (const wchar_t* colon = std::wcschr(value, L':')) {
        sentFirst = unsent;
        unsent = _wtoi(colon + 1);
    }
    const int number = asked[source]++;
    return number >= sentFirst && number < sentFirst + unsent;
}
