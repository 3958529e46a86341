// Wide strings in the assistant: the UTF-16 copies of foundation and path-case folding.
#pragma once

#include <string>

#include "foundation/wide_text_win.h"

// Folded by the file system's case rule (the table CompareStringOrdinal uses), for path
// comparisons.
std::wstring FoldPathCase(const std::wstring& path);
