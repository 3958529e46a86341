#include "foundation/blowfish_cbc.h"
#include "foundation/cipher.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/foundation/openssl_reference.h"

namespace {

std::vector<uint8_t> Hex(const std::string& text)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

std::string HexOf(const CBuffer& b)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (uint32_t i = 0; i < b.Size(); ++i) {
        out += digits[b.Data()[i] >> 4];
        out += digits[b.Data()[i] & 15];
    }
    return out;
}

struct AesVector {
    const char* name;
    const char* key;
    const char* plain;
    const char* cipher; // with the PKCS#7 block openssl enc appends
};

// FIPS-197 C.1, SP 800-38A F.1.1; padding blocks and short keys checked with openssl enc.
const AesVector kVectors[] = {
    {"fips197", "000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
     "69c4e0d86a7b0430d8cdb78070b4c55a954f64f2e4e86e9eee82d20216684899"},
    {"sp800_38a", "2b7e151628aed2a6abf7158809cf4f3c", "6bc1bee22e409f96e93d7e117393172a",
     "3ad77bb40d7a3660a89ecaf32466ef97a254be88e037ddd9d79fb6411c3f9df8"},
    {"empty_key_empty_text", "", "", "0143db63ee66b0cdff9f69917680151e"},
    {"short_key_zero_filled", "0102", "616263", "7c624fca44c2ab5d7ff82251c7a5d824"},
};

} // namespace

TEST(CipherTest, KnownVectorsBothWays)
{
    for (const AesVector& v : kVectors) {
        SCOPED_TRACE(v.name);
        std::vector<uint8_t> plain = Hex(v.plain);
        CBuffer out;
        CCipher encrypt;
        ASSERT_TRUE(encrypt.Encrypt(v.key, plain.data(), static_cast<uint32_t>(plain.size()), out));
        EXPECT_EQ(HexOf(out), v.cipher);

        std::vector<uint8_t> cipher = Hex(v.cipher);
        CBuffer back;
        CCipher decrypt;
        ASSERT_TRUE(
            decrypt.Decrypt(v.key, cipher.data(), static_cast<uint32_t>(cipher.size()), back));
        EXPECT_EQ(HexOf(back), v.plain);
    }
}

TEST(CipherTest, OutputLengthsFollowPadding)
{
    const char* key = "00112233445566778899AABBCCDDEEFF"; // upper case is hexadecimal too
    for (uint32_t length : {0u, 1u, 15u, 16u, 17u, 1000u}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> input(length, 0x5A);
        CBuffer out;
        ASSERT_TRUE(CCipher().Encrypt(key, input.data(), length, out));
        EXPECT_EQ(out.Size(), (length / 16 + 1) * 16);
        CBuffer back;
        ASSERT_TRUE(CCipher().Decrypt(key, out.Data(), out.Size(), back));
        EXPECT_EQ(back.Size(), length);
        EXPECT_TRUE(length == 0 || std::equal(input.begin(), input.end(), back.Data()));
    }
}

TEST(CipherTest, BadKeyTextsFailBeforeAnyWork)
{
    const char* bad[] = {
        "000102030405060708090a0b0c0d0e0f0", // 33 characters
        "000102030405060708090a0b0c0d0e0f00", // 34 characters
        "012", // odd length
        "0g", // not hexadecimal
        " 1",
        "1 ",
        "+1",
    };
    for (const char* key : bad) {
        SCOPED_TRACE(key);
        uint8_t parsed[16];
        EXPECT_FALSE(CCipher::ParseKeyText(key, parsed));
        CBuffer out;
        EXPECT_FALSE(CCipher().Encrypt(key, "abc", 3, out));
        EXPECT_FALSE(CCipher().Decrypt(key, "0123456789abcdef", 16, out));
    }
    CBuffer out;
    EXPECT_FALSE(CCipher().Encrypt(nullptr, "abc", 3, out));
}

TEST(CipherTest, WrongKeyAndPlainInputFailThePaddingCheck)
{
    std::vector<uint8_t> cipher = Hex(kVectors[0].cipher);
    CBuffer out;
    EXPECT_FALSE(CCipher().Decrypt("000102030405060708090a0b0c0d0e0e", cipher.data(),
                                   static_cast<uint32_t>(cipher.size()), out));
    CBuffer plain;
    EXPECT_FALSE(CCipher().Decrypt("00", "<Client></Client", 16, plain));
    CBuffer partial;
    EXPECT_FALSE(
        CCipher().Decrypt(kVectors[0].key, cipher.data(), 20, partial)); // not whole blocks
}

TEST(CipherTest, OutputMustStartEmpty)
{
    CBuffer out;
    out.Append("x", 1);
    EXPECT_FALSE(CCipher().Encrypt("00", "abc", 3, out));
}

// The connection log's cipher: the published Blowfish-CBC vector through EVP, legacy provider.
TEST(CipherTest, BlowfishCbcPublishedVector)
{
    ASSERT_TRUE(LoadOpensslReferenceCiphers());
    std::vector<uint8_t> key = Hex("0123456789ABCDEFF0E1D2C3B4A59687");
    std::vector<uint8_t> iv = Hex("FEDCBA9876543210");
    std::string text = "7654321 Now is the time for ";
    text.append(4, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ASSERT_NE(ctx, nullptr);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, EVP_bf_cbc(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EVP_CIPHER_CTX_set_key_length(ctx, 16), 1);
    ASSERT_EQ(EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data()), 1);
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
    std::vector<uint8_t> out(text.size() + 16);
    int n = 0;
    int last = 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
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
    const size_t keyLengths[] = {1, 4, 7, 8, 16, 56, 57, 72, 73, 100};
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
            const std::vector<uint8_t> expected = OpensslBlowfishCbc(key, text, refused);
            ASSERT_FALSE(refused) << "OpenSSL refused a key of " << keyLength << " bytes";
            for (size_t piece : pieces) {
                CBlowfishCbc cipher;
                ASSERT_TRUE(cipher.Start(key.data(), static_cast<uint32_t>(keyLength)));
                std::vector<uint8_t> got;
                uint8_t out[4096 + CBlowfishCbc::kBlock];
                for (size_t at = 0; at < textLength; at += piece) {
                    const size_t n = std::min(piece, textLength - at);
                    const uint32_t made =
                        cipher.Update(text.data() + at, static_cast<uint32_t>(n), out);
                    EXPECT_EQ(made % CBlowfishCbc::kBlock, 0u);
                    got.insert(got.end(), out, out + made);
                }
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
        ASSERT_TRUE(CCipher::ParseKeyText(keyText, key));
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
            expected.resize(size_t(n + last));

            CBuffer enciphered;
            ASSERT_TRUE(CCipher().Encrypt(keyText, text.data(), uint32_t(length), enciphered));
            EXPECT_TRUE(std::vector<uint8_t>(enciphered.Data(),
                                             enciphered.Data() + enciphered.Size()) == expected)
                << keyText << " " << length;
            CBuffer deciphered;
            ASSERT_TRUE(
                CCipher().Decrypt(keyText, expected.data(), uint32_t(expected.size()), deciphered));
            EXPECT_TRUE(std::vector<uint8_t>(deciphered.Data(),
                                             deciphered.Data() + deciphered.Size()) == text)
                << keyText << " " << length;
        }
    }
}
