/*
 * Enciphers and deciphers whole inputs with AES under a key given as text. Both directions check
 * the arguments, parse the key, reserve room, write straight into the output's free space and
 * commit the byte count last, so a failed call leaves the output's size at 0. The input must not
 * lie in the output's storage, which Reserve may replace.
 */
#include "foundation/cipher.h"

#include <nettle/aes.h>

#include <climits>
#include <cstring>

namespace {

const uint32_t kBlockSize = 16;

// The digit's value, 0 to 15, or -1 for any other character.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Lengths stay within int, as they always have, with room for what the padding adds.
bool LengthFits(uint32_t length)
{
    return length <= static_cast<uint32_t>(INT_MAX - 2 * kBlockSize);
}

} // namespace

CCipher::~CCipher() = default;

bool CCipher::ParseKeyText(const char* keyText, uint8_t key[16])
{
    if (!keyText)
        return false;
    size_t length = std::strlen(keyText);
    if (length > 32 || length % 2 != 0)
        return false;
    // Cleared first, so the bytes a short text does not reach are zero: "0A1b" gives 0x0A, 0x1B
    // and 14 zeros.
    std::memset(key, 0, 16);
    for (size_t i = 0; i < length; i += 2) {
        int high = HexDigit(keyText[i]);
        int low = HexDigit(keyText[i + 1]);
        if (high < 0 || low < 0)
            return false;
        key[i / 2] = static_cast<uint8_t>(high << 4 | low);
    }
    return true;
}

bool CCipher::Encrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output)
{
    uint8_t key[16];
    if ((!input && length != 0) || !LengthFits(length) || output.Size() != 0 ||
        !ParseKeyText(keyText, key))
        return false;
    aes128_ctx context;
    aes128_set_encrypt_key(&context, key);
    // PKCS#7: 1 to 16 bytes, each holding their count, always at least one.
    const uint32_t whole = length - length % kBlockSize;
    const uint32_t produced = whole + kBlockSize;
    if (!output.Reserve(length + 2 * kBlockSize))
        return false;
    uint8_t* out = output.WriteAddress(produced);
    if (!out)
        return false;
    const uint8_t* in = static_cast<const uint8_t*>(input);
    if (whole != 0)
        aes128_encrypt(&context, whole, out, in);
    uint8_t last[kBlockSize];
    const uint32_t rest = length - whole;
    // Also keeps memcpy away from a null input, which is allowed when the length is 0.
    if (rest != 0)
        std::memcpy(last, in + whole, rest);
    std::memset(last + rest, int(kBlockSize - rest), kBlockSize - rest);
    aes128_encrypt(&context, kBlockSize, out + whole, last);
    return output.Commit(produced);
}

bool CCipher::Decrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output)
{
    uint8_t key[16];
    if ((!input && length != 0) || !LengthFits(length) || output.Size() != 0 ||
        !ParseKeyText(keyText, key))
        return false;
    // Whole blocks, at least one: the padding is always there.
    if (length == 0 || length % kBlockSize != 0)
        return false;
    aes128_ctx context;
    aes128_set_decrypt_key(&context, key);
    const uint32_t room = length + kBlockSize;
    if (!output.Reserve(room + 1))
        return false;
    uint8_t* out = output.WriteAddress(room);
    if (!out)
        return false;
    aes128_decrypt(&context, length, out, static_cast<const uint8_t*>(input));
    // The last byte tells the padding length, so that many bytes at the end must hold the same
    // value: 32 bytes ending in twelve 12s commit 20.
    const uint8_t pad = out[length - 1];
    if (pad == 0 || pad > kBlockSize)
        return false;
    for (uint32_t i = 1; i <= pad; ++i) {
        if (out[length - i] != pad)
            return false;
    }
    return output.Commit(length - pad);
}
