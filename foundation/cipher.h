#pragma once

#include <cstdint>

#include "foundation/buffer.h"

// AES-128-ECB with PKCS#7 padding over a whole buffer.
// The key text is hexadecimal, even length, at most 32 characters, zero-filled to 16 bytes.
// The output buffer must be empty on entry; on failure its content is to be discarded.
class CCipher {
public:
    CCipher() = default;
    virtual ~CCipher();
    CCipher(const CCipher&) = delete;
    CCipher& operator=(const CCipher&) = delete;

    bool Encrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output);
    bool Decrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output);

    // Parses a key text into 16 key bytes; false for any text the rules above refuse.
    static bool ParseKeyText(const char* keyText, uint8_t key[16]);
};
