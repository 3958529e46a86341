// The product's pause before an unpacked write: none. Kept alone in its file so that the
// launcher's test build replaces it with its own at link time.
#include "update/unpacker/unpacker_thread_win.h"

void PauseBeforeUnpackedWrite()
{
}
