// Random bytes from the operating system's generator, for names another user of the machine
// must not be able to predict or use up.
#pragma once

#include <cstddef>

// Fills the buffer from BCryptGenRandom (the system's preferred generator), or from
// RtlGenRandom where bcrypt.dll does not answer. False when neither does: nothing weaker is
// put in their place.
bool SystemRandomBytes(void* buffer, size_t length);
