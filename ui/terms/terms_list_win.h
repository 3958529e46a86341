#pragma once

#include <windows.h>

#include <string>

// Formats a terms or message text into a list view: the lines are inserted as items 0, 1, 2,
// ... (text only; the caller empties the list first). With logLines, each line also goes to
// the launcher log.
void FormatHtmlToList(HWND listView, const std::string& text, int width, bool logLines);
