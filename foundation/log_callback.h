#pragma once

// Log function handed to components that log: user data, a narrow text, and an end-of-line flag
// (0 continues the current line, 1 ends it).
typedef void (*LogCallback)(void* user, const char* text, int endOfLine);
