// Linked into LauncherTestSeams only, in place of the product's user name: the end-to-end tests
// reach the path where the assistant's command record cannot be filled with
// LAUNCHER_TEST_NO_USER_NAME=1.
#include <cstdlib>
#include <cstring>

#include "launcher/assistant_link/user_name_win.h"

bool AssistantUserName(std::wstring& name)
{
    const char* text = std::getenv("LAUNCHER_TEST_NO_USER_NAME");
    if (text && std::strcmp(text, "1") == 0)
        return false;
    return ReadSamCompatibleUserName(name);
}
