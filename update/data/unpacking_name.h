// The file an archive entry or a downloaded file is written to beside its target, before it
// replaces the target whole: "<target>.unpacking~". A kill can leave one behind; the next full
// check removes it.
#pragma once

const char16_t kUnpackingSuffix[] = u".unpacking~";
