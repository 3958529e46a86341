#pragma once

// The running account's name as DOMAIN\user, which the assistant's command record carries.
#include <string>

// Reads it from the system; false when it cannot be read.
bool ReadSamCompatibleUserName(std::wstring& name);

// The name the command record is filled with: ReadSamCompatibleUserName in Launcher.exe; the
// never shipped test build can be told to find none (LAUNCHER_TEST_NO_USER_NAME=1).
bool AssistantUserName(std::wstring& name);
