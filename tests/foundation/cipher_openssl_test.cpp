// The ciphers against OpenSSL's EVP in-process, on the host only: the Windows build is compared
// with the openssl command by outside_check.py instead.
#include "foundation/blowfish_cbc.h"
#include "foundation/cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/foundation/hex_text.h"
#include "tests/foundation/openssl_reference.h"

// The connection log's cipher: the published Blowfish-CBC vector through EVP, legacy provider.
TEST(CipherTest, BlowfishCbcPublishedVector)
{
    // Must come before the Blowfish calls: OpenSSL 3 keeps that cipher in its legacy provider,
    // which is not loaded by default.
    ASSERT_TRUE(LoadOpensslReferenceCiphers());
    std::vector<uint8_t> key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    std::vector<uint8_t> iv = Hex("FEDCBA9876543210");
    std::string text = "7654321 Now is the time for ";
    // 28 characters and 4 zero bytes make 32, four whole Blowfish blocks.
    text.append(4, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    // The cipher is chosen first, then the key length, and the key comes last, because the key is
    // expanded with the length that is set at that moment.
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_bf_cbc(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, 16), 1);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()), 1);
    // The text is whole blocks already, so without padding Update gives all 32 bytes and no Final
    // call is needed.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    std::vector<uint8_t> out(64);
    int n = 0;
    ASSERT_EQ(EVP_EncryptUpdate(ctx, out.data(), &n, reinterpret_cast<const uint8_t*>(text.data()),
                                static_cast<int>(text.size())),
              1);
    EVP_CIPHER_CTX_free(ctx);
    CBuffer got;
    got.Append(out.data(), static_cast<uint32_t>(n));
    EXPECT_EQ(HexOf(got), "6b77b4d63006dee605b156e27403979358deb9e7154616d959f1652bd5ff92cc");
}

namespace {

// OpenSSL's BF-CBC (zero IV, PKCS#7 padding) over the whole text, or nothing when OpenSSL
// refuses the key length.
std::vector<uint8_t> OpensslBlowfishCbc(const std::vector<uint8_t>& key,
                                        const std::vector<uint8_t>& text, bool& refused)
{
    const uint8_t iv[8] = {};
    // Padding adds 1 to 8 bytes, so 16 more than the text is enough.
    std::vector<uint8_t> out(text.size() + 16);
    int n = 0;
    int last = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The chain stops at the first call that fails, so a later step never runs on a context that
    // an earlier one left incomplete. Both counts start at zero, and the result is cut to nothing
    // on a refusal.
    refused =
        EVP_EncryptInit_ex(ctx, EVP_bf_cbc(), nullptr, nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size())) != 1 ||
        EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv) != 1 ||
        EVP_EncryptUpdate(ctx, out.data(), &n, text.data(), static_cast<int>(text.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx, out.data() + n, &last) != 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(refused ? 0 : size_t(n + last));
    return out;
}

} // namespace

// The connection log's stream cipher against OpenSSL, for keys of every length the log may be
// given and texts fed in pieces that split the blocks anywhere.
TEST(CipherTest, BlowfishCbcStreamMatchesOpenssl)
{
    ASSERT_TRUE(LoadOpensslReferenceCiphers());
    // Blowfish's key schedule mixes the key into 18 words of 4 bytes, 72 bytes in all, so 72 and
    // 73 stand on both sides of the point where further key bytes stop counting. 56 bytes is the
    // usual upper limit for the cipher.
    const size_t keyLengths[] = {1, 4, 7, 8, 16, 56, 57, 72, 73, 100};
    // Lengths on and beside the 8-byte block edges, where the amount of padding changes: 7 bytes
    // become 8, while 8 become 16.
    const size_t textLengths[] = {0, 1, 7, 8, 9, 15, 16, 17, 1000};
    const size_t pieces[] = {1, 3, 8, 13, 4096};
    for (size_t keyLength : keyLengths) {
        std::vector<uint8_t> key(keyLength);
        for (size_t i = 0; i < keyLength; ++i)
            key[i] = static_cast<uint8_t>(i * 37 + 11);
        for (size_t textLength : textLengths) {
            std::vector<uint8_t> text(textLength);
            for (size_t i = 0; i < textLength; ++i)
                text[i] = static_cast<uint8_t>(i * 101 + 7);
            bool refused = false;
            // One reference result serves all the piece sizes, since the way a text is cut must
            // not change its cipher text.
            const std::vector<uint8_t> expected = OpensslBlowfishCbc(key, text, refused);
            ASSERT_FALSE(refused) << "OpenSSL refused a key of " << keyLength << " bytes";
            for (size_t piece : pieces) {
                // A new object for each run, because the chaining value and any bytes held back
                // belong to one stream.
                CBlowfishCbc cipher;
                ASSERT_TRUE(cipher.Start(key.data(), static_cast<uint32_t>(keyLength)));
                std::vector<uint8_t> got;
                // Update can also give out bytes held back from earlier pieces, hence one block
                // more than the largest piece.
                uint8_t out[4096 + CBlowfishCbc::kBlock];
                for (size_t at = 0; at < textLength; at += piece) {
                    const size_t n = std::min(piece, textLength - at);
                    const uint32_t made =
                        cipher.Update(text.data() + at, static_cast<uint32_t>(n), out);
                    // An incomplete block has to wait inside the cipher: with pieces of 3 bytes,
                    // the first call can give nothing.
                    EXPECT_EQ(made % CBlowfishCbc::kBlock, 0u);
                    got.insert(got.end(), out, out + made);
                }
                // Finish fills the array while the arguments are evaluated, so insert copies the
                // final bytes and not those of the last Update. For an empty text the loop never
                // runs, and this call alone gives the 8-byte padding block.
                got.insert(got.end(), out, out + cipher.Finish(out));
                EXPECT_TRUE(got == expected) << "key " << keyLength << " bytes, text " << textLength
                                             << " bytes, pieces of " << piece;
            }
        }
    }
    EXPECT_FALSE(CBlowfishCbc().Start(nullptr, 0));
}

// The whole-buffer AES-128-ECB against OpenSSL, both ways, for every length around the blocks.
TEST(CipherTest, AesEcbMatchesOpensslBothWays)
{
    ASSERT_TRUE(LoadOpensslReferenceCiphers());
    const char* keyTexts[] = {"", "00", "0123456789abcdef", "0123456789ABCDEF0123456789ABCDEF"};
    for (const char* keyText : keyTexts) {
        uint8_t key[16];
        // OpenSSL gets the parsed bytes while CCipher gets the text, so the two agree only if
        // Encrypt and Decrypt read the key text as ParseKeyText does.
        ASSERT_TRUE(CCipher::ParseKeyText(keyText, key));
        // Up to 49 covers the edges at 16, 32 and 48 bytes with a length on either side of each.
        for (size_t length = 0; length <= 49; ++length) {
            std::vector<uint8_t> text(length);
            for (size_t i = 0; i < length; ++i)
                text[i] = static_cast<uint8_t>(i * 13 + 5);
            std::vector<uint8_t> expected(length + 16);
            int n = 0;
            int last = 0;
            EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
            ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key, nullptr), 1);
            ASSERT_EQ(EVP_EncryptUpdate(ctx, expected.data(), &n, text.data(), int(length)), 1);
            ASSERT_EQ(EVP_EncryptFinal_ex(ctx, expected.data() + n, &last), 1);
            EVP_CIPHER_CTX_free(ctx);
            // The sum is the next multiple of 16 above the length: 15 gives 16, 16 gives 32 and 49
            // gives 64.
            expected.resize(size_t(n + last));

            CBuffer enciphered;
            ASSERT_TRUE(CCipher().Encrypt(keyText, text.data(), uint32_t(length), enciphered));
            EXPECT_TRUE(std::vector<uint8_t>(enciphered.Data(),
                                             enciphered.Data() + enciphered.Size()) == expected)
                << keyText << " " << length;
            CBuffer deciphered;
            // Deciphers OpenSSL's output and not the one made above, so an error that Encrypt and
            // Decrypt have in common can't cancel itself out.
            ASSERT_TRUE(
                CCipher().Decrypt(keyText, expected.data(), uint32_t(expected.size()), deciphered));
            EXPECT_TRUE(std::vector<uint8_t>(deciphered.Data(),
                                             deciphered.Data() + deciphered.Size()) == text)
                << keyText << " " << length;
        }
    }
}
