#include "launcher/assistant_link/user_name_win.h"

bool AssistantUserName(std::wstring& name)
{
    return ReadSamCompatibleUserName(name);
}
