// The product's pause: none. Kept alone in its file so that a test build's own PauseForTest
// replaces it at link time.
#include "foundation/tree_walker_win.h"

void PauseForTest(const wchar_t*, const std::wstring&)
{
}
