#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Install-folder list: ten registry values under the product key's "Install" subkey.
const int kInstallDirCount = 10;
// Values are read into a buffer of this many UTF-16 characters.
const size_t kInstallDirBufferChars = 1023;

// "Directory" for entry 0, "Directory1" .. "Directory9" for the others.
std::u16string InstallDirValueName(int index);

// A value read from the registry can be used when its type is REG_SZ (1) or
// REG_EXPAND_SZ (2) and its data is empty or an even number of bytes ending in a NUL
// character.
bool IsUsableInstallDirValue(uint32_t type, const uint8_t* data, size_t byteCount);

// An entry counts as an installation when it is longer than 3 characters ("C:\" never does).
inline bool IsInstallationEntry(size_t length)
{
    return length > 3;
}
