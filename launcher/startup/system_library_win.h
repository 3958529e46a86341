#pragma once

// Whether a library of the system is there, for the check of the universal C runtime.
#include <string>

// Loads the library from the system folder only, so that a file planted beside the program is
// never taken; true when it loaded.
bool LoadsFromSystemFolder(const std::wstring& name);

// The answer the check uses: LoadsFromSystemFolder in Launcher.exe; the never shipped test build
// can be told that one library is missing (LAUNCHER_TEST_MISSING_LIBRARY=NAME).
bool IsSystemLibraryPresent(const std::wstring& name);
