// Loading of Windows DLLs that are not KnownDLLs. Windows maps a KnownDLL from the system folder
// whatever the search order; any other DLL a program imports is looked for in the program's own
// folder first (Downloads, %TEMP%), where anyone can place a copy. The programs therefore import
// statically only KnownDLLs, and load everything else through these functions, which take the
// DLL from the system folder and nowhere else.
#pragma once

#include <windows.h>

// The first call of each program: later library loads search the system folder only (never the
// program's folder, the current folder or PATH). Static imports are loaded before any code runs,
// so the programs import statically only KnownDLLs (tests/programs/known_dlls.py).
void RestrictDllSearchToSystemFolder();

// The system folder's DLL of that file name ("comctl32.dll"); null when it is missing or the
// name is not a plain file name. The DLL stays loaded for the life of the process.
HMODULE LoadSystemLibrary(const wchar_t* fileName);
HMODULE LoadSystemLibrary(const char* fileName);

// A function of a system folder DLL; null when the DLL or the function is missing.
FARPROC GetSystemLibraryFunction(const wchar_t* fileName, const char* functionName);

// The same, typed: auto alphaBlend = SystemFunction<decltype(&AlphaBlend)>(L"msimg32.dll",
// "AlphaBlend");
template <class Function>
Function SystemFunction(const wchar_t* fileName, const char* functionName)
{
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetSystemLibraryFunction(fileName, functionName)));
}
