#pragma once
// Watching the assistant's process end: a wait of the system's thread pool, and when the system
// refuses one, a timer of the wizard window that looks at the process.
#include <windows.h>

// The fallback timer's id and period.
const UINT_PTR kAssistantWatchTimer = 2300;
const UINT kAssistantWatchPeriodMs = 250;

// RegisterWaitForSingleObject (once, no time-out) in Launcher.exe; the never shipped test build
// links its own, which can be told to refuse.
bool WatchProcessEnd(HANDLE* wait, HANDLE process, WAITORTIMERCALLBACK callback, void* context);
