/*
 * Checks AES-128-ECB with PKCS#7 padding against fixed vectors, then its output lengths and its
 * refusals. Keys go in as hexadecimal text, and data as bytes that the helpers convert from and to
 * hexadecimal. The refusals cover bad key texts, failed padding, partial blocks and an output
 * buffer that already holds data. No cipher library is called, so the expected values stand in the
 * table.
 */
#include "foundation/cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/foundation/hex_text.h"

namespace {

// The texts are hexadecimal. The key is passed on as it stands, while plain and cipher are turned
// into bytes first; both are also compared with HexOf's result, so they must keep its lower case.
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

        // Starts from the table's cipher text, so decryption is tested even if encryption went
        // wrong.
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
        // Padding is always added, so a full last block costs another one: 15 gives 16, 16 gives
        // 32 and 1000 gives 1008.
        EXPECT_EQ(out.Size(), (length / 16 + 1) * 16);
        CBuffer back;
        ASSERT_TRUE(CCipher().Decrypt(key, out.Data(), out.Size(), back));
        EXPECT_EQ(back.Size(), length);
        // The length test comes first so that an empty buffer's address is not handed to
        // std::equal.
        EXPECT_TRUE(length == 0 || std::equal(input.begin(), input.end(), back.Data()));
    }
}

TEST(CipherTest, BadKeyTextsFailBeforeAnyWork)
{
    // 34 characters are an even number, so only a limit on the length can refuse them. The texts
    // with a blank or a sign are even too, and number parsers such as strtol would accept some of
    // them.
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
    // A null key is refused, whereas an empty key text is accepted.
    EXPECT_FALSE(CCipher().Encrypt(nullptr, "abc", 3, out));
}

TEST(CipherTest, WrongKeyAndPlainInputFailThePaddingCheck)
{
    std::vector<uint8_t> cipher = Hex(kVectors[0].cipher);
    CBuffer out;
    // Only the last key byte differs. ECB carries no check value, so a wrong key shows only
    // through padding that doesn't fit.
    EXPECT_FALSE(CCipher().Decrypt("000102030405060708090a0b0c0d0e0e", cipher.data(),
                                   static_cast<uint32_t>(cipher.size()), out));
    CBuffer plain;
    // The text is exactly 16 bytes, so it passes the block check and gets as far as the padding.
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
