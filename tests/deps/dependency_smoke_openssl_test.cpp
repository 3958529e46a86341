// The host build's OpenSSL, the in-process reference of the cipher tests, is linked and has the
// legacy provider that Blowfish needs. The Windows build has no OpenSSL: its ciphers are compared
// with the openssl command instead.
#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/provider.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns each pair of digits into a byte. An odd last digit is dropped, and a pair that is not hex
// becomes 0 because v is reset each time.
std::vector<unsigned char> FromHex(const char* hex)
{
    std::vector<unsigned char> out;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
        unsigned v = 0;
        // The width of 2 stops sscanf from reading the rest of the string as one number.
        std::sscanf(hex + i, "%2x", &v);
        out.push_back(static_cast<unsigned char>(v));
    }
    return out;
}

TEST(DependencySmoke, OpenSslAes128EcbMatchesFips197)
{
    // FIPS-197 appendix C.1.
    auto key = FromHex("000102030405060708090a0b0c0d0e0f");
    auto plain = FromHex("00112233445566778899aabbccddeeff");
    auto expected = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_TRUE(ctx);
    unsigned char out[32];
    int len = 0;
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr), 1);
    // The input is exactly one block. Without padding, the update call returns all 16 bytes and no
    // final call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, out, &len, plain.data(), 16), 1);
    EVP_CIPHER_CTX_free(ctx);
    ASSERT_EQ(len, 16);
    EXPECT_EQ(std::vector<unsigned char>(out, out + 16), expected);
}

TEST(DependencySmoke, OpenSslBlowfishCbcThroughLegacyProvider)
{
    OSSL_PROVIDER* legacy = OSSL_PROVIDER_load(nullptr, "legacy");
    // Loading any provider explicitly turns off the automatic loading of the default one, so it is
    // loaded by hand beside the legacy one.
    OSSL_PROVIDER* base = OSSL_PROVIDER_load(nullptr, "default");
    ASSERT_TRUE(legacy) << "the legacy provider is not built into libcrypto";
    EVP_CIPHER* bf = EVP_CIPHER_fetch(nullptr, "BF-CBC", nullptr);
    ASSERT_TRUE(bf);
    const unsigned char key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const unsigned char iv[8] = {};
    // These 16 bytes are two full Blowfish blocks, so padding adds a third: n1 is 16, n2 is 8, and
    // 24 bytes are encrypted.
    const std::string text = "sixteen byte msg";
    unsigned char enc[64], dec[64];
    int n1 = 0, n2 = 0, d1 = 0, d2 = 0;

    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, bf, nullptr, key, iv), 1);
    ASSERT_EQ(EVP_EncryptUpdate(ctx, enc, &n1, reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size())),
              1);
    ASSERT_EQ(EVP_EncryptFinal_ex(ctx, enc + n1, &n2), 1);
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, bf, nullptr, key, iv), 1);
    // With padding on, decryption holds back the last block until the final call. Here d1 is 16
    // and d2 is 0, as that block is nothing but padding.
    ASSERT_EQ(EVP_DecryptUpdate(ctx, dec, &d1, enc, n1 + n2), 1);
    ASSERT_EQ(EVP_DecryptFinal_ex(ctx, dec + d1, &d2), 1);
    EVP_CIPHER_CTX_free(ctx);
    // The cipher comes from the legacy provider, so it is released before that provider is
    // unloaded.
    EVP_CIPHER_free(bf);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), d1 + d2), text);
    // The round trip alone would also pass if nothing had been encrypted.
    EXPECT_NE(std::memcmp(enc, text.data(), 8), 0);
    OSSL_PROVIDER_unload(legacy);
    OSSL_PROVIDER_unload(base);
}

} // namespace
