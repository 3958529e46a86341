// Linked into LauncherTestSeams only: LAUNCHER_TEST_FAILED_WRITE=NAME:BYTES makes the writes of
// the launcher's state file NAME (and of its temporary file) stop after BYTES bytes, as a full
// disk or a crash would stop them; every later step on that file fails too. Other files are
// written as usual.
#include <cstdlib>
#include <string>

#include "update/data/local_file.h"

namespace {

LocalWriteFault g_fault;

bool ArmFaultFromEnvironment()
{
    const char* text = std::getenv("LAUNCHER_TEST_FAILED_WRITE");
    if (!text || !*text)
        return false;
    const std::string value = text;
    const size_t colon = value.rfind(':');
    if (colon == std::string::npos || colon == 0)
        return false;
    char* end = nullptr;
    const long long bytes = std::strtoll(value.c_str() + colon + 1, &end, 10);
    if (*end || bytes < 0)
        return false;
    g_fault.onlyFile = value.substr(0, colon);
    g_fault.bytesLeft = bytes;
    SetLocalWriteFaultForTest(&g_fault);
    return true;
}

const bool g_armed = ArmFaultFromEnvironment();

} // namespace
