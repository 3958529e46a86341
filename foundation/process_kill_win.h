#pragma once

#include <string>

// Ends every process of this session whose image is the given path (compared ignoring
// case). True when each matching process ended (also when none matched).
bool KillProcessesByPath(const std::wstring& imagePath);
