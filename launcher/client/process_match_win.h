#pragma once
// Processes of this session found by the full path of their program.
#include <windows.h>

#include <string>
#include <vector>

// Ids of the processes whose program path equals `imagePath` (ignoring case), this process
// left out.
std::vector<DWORD> FindProcessesByPath(const std::wstring& imagePath);

// The program path of a process; empty when it cannot be read.
std::wstring ProcessImagePath(DWORD processId);

// True when the process runs a file with the same bytes as `program` (this very program, or a
// copy of it such as the temporary uninstaller).
bool RunsCopyOfProgram(DWORD processId, const std::wstring& program);

// Top-level windows of a process.
std::vector<HWND> ProcessTopLevelWindows(DWORD processId);
