#include "foundation/cipher.h"

#include <openssl/evp.h>

#include <climits>
#include <cstring>

namespace {

const int kBlockSize = 16;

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

// EVP lengths are int: keep the input and what the padding adds within that range.
bool LengthFits(uint32_t length)
{
    return length <= static_cast<uint32_t>(INT_MAX - 2 * kBlockSize);
}

} // namespace

CCipher::~CCipher()
{
    FreeContext();
}

void CCipher::FreeContext()
{
    if (m_context) {
        EVP_CIPHER_CTX_free(m_context);
        m_context = nullptr;
    }
}

bool CCipher::ParseKeyText(const char* keyText, uint8_t key[16])
{
    if (!keyText)
        return false;
    size_t length = std::strlen(keyText);
    if (length > 32 || length % 2 != 0)
        return false;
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

bool CCipher::Init(const char* keyText, bool encrypt)
{
    uint8_t key[16];
    if (!ParseKeyText(keyText, key))
        return false;
    FreeContext();
    m_encrypt = encrypt;
    m_context = EVP_CIPHER_CTX_new();
    if (!m_context)
        return false;
    if (EVP_CipherInit_ex(m_context, EVP_aes_128_ecb(), nullptr, key, nullptr, encrypt ? 1 : 0) !=
        1) {
        FreeContext();
        return false;
    }
    return true;
}

bool CCipher::Encrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output)
{
    if ((!input && length != 0) || !LengthFits(length))
        return false;
    if (!Init(keyText, true))
        return false;
    bool ok = false;
    uint32_t room = length + 2 * kBlockSize;
    if (output.Reserve(room)) {
        uint8_t* out = output.WriteAddress(room);
        int produced = 0;
        int finished = 0;
        if (out &&
            EVP_EncryptUpdate(m_context, out, &produced, static_cast<const uint8_t*>(input),
                              static_cast<int>(length)) == 1 &&
            EVP_EncryptFinal_ex(m_context, out + produced, &finished) == 1) {
            ok = output.Commit(static_cast<uint32_t>(produced + finished));
        }
    }
    FreeContext();
    return ok;
}

bool CCipher::Decrypt(const char* keyText, const void* input, uint32_t length, CBuffer& output)
{
    if ((!input && length != 0) || !LengthFits(length))
        return false;
    if (!Init(keyText, false))
        return false;
    bool ok = false;
    uint32_t room = length + kBlockSize;
    if (output.Reserve(room + 1)) {
        uint8_t* out = output.WriteAddress(room);
        int produced = 0;
        int finished = 0;
        if (out &&
            EVP_DecryptUpdate(m_context, out, &produced, static_cast<const uint8_t*>(input),
                              static_cast<int>(length)) == 1 &&
            EVP_DecryptFinal_ex(m_context, out + produced, &finished) == 1) {
            ok = output.Commit(static_cast<uint32_t>(produced + finished));
        }
    }
    FreeContext();
    return ok;
}
