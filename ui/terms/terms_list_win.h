#pragma once

#include <windows.h>

#include <string>

#include "ui/terms/terms_formatter.h"

// Formats a terms or message text into a list view: the lines are inserted as items 0, 1, 2,
// ... (text only; the caller empties the list first). With logLines, each line also goes to
// the launcher log. A text cut at one of the formatter's bounds shows up to there, and the
// launcher log tells why.
TermsCut FormatHtmlToList(HWND listView, const std::string& text, int width, bool logLines);
