/* The top-level window of a running program, for the small tools of the scenarios. */
#pragma once
#include <windows.h>

enum ProgramMatch { kProgramPathEndsWith, kProgramPathContains };

/* The window of class CLASS whose process's program path ends with (or contains) PROGRAM, case
   ignored, a shown one before a hidden one; looked for up to `tries` times, 100 ms apart. NULL when there is none. */
HWND FindProgramWindow(const wchar_t* windowClass, const wchar_t* program, enum ProgramMatch match,
                       int tries);
