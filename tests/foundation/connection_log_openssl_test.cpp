// The ciphered connection log read back in-process with OpenSSL's EVP, on the host only: the
// Windows build's logs are deciphered by the openssl command in outside_check.py instead.
#include "foundation/connection_log.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <zlib.h>

#include <string>

#include "tests/foundation/log_test_files.h"
#include "tests/foundation/openssl_reference.h"

namespace {

// Reads four bytes, low byte first: 40 00 00 00 is 64. The caller makes sure they exist. The top
// byte is widened before the shift, since from 0x80 on it would not fit a signed int.
uint32_t Le32(const std::string& data, size_t offset)
{
    const uint8_t* p = reinterpret_cast<const uint8_t*>(data.data()) + offset;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Minimal second reader for the in-process checks (the python reader is the outside one).
std::string DecodeZcl1(const std::string& data, const std::string& key)
{
    EXPECT_TRUE(LoadOpensslReferenceCiphers());
    std::string out;
    size_t offset = 0;
    // The file is a chain of segments, each with a 4-byte mark, a 4-byte length and then cipher
    // text. The length counts the 8 header bytes too, so adding it to the offset gives the next
    // segment. Zero means that the segment runs to the end of the file.
    while (offset + 8 <= data.size()) {
        EXPECT_EQ(data.compare(offset, 4, "ZCL1"), 0);
        uint32_t length = Le32(data, offset + 4);
        size_t end = length == 0 ? data.size() : offset + length;
        std::string text = data.substr(offset + 8, end - offset - 8);
        // Only whole 8-byte blocks can be deciphered.
        text.resize(text.size() - text.size() % 8);
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        // Each segment starts its own chain from a zero IV, so it can be read without the one
        // before.
        const uint8_t iv[8] = {};
        EVP_DecryptInit_ex(ctx, EVP_bf_cbc(), nullptr, nullptr, nullptr);
        EVP_CIPHER_CTX_set_key_length(ctx, static_cast<int>(key.size()));
        EVP_DecryptInit_ex(ctx, nullptr, nullptr, reinterpret_cast<const uint8_t*>(key.data()), iv);
        // OpenSSL must not remove padding itself: a segment still being written has none, and
        // Final would report an error.
        EVP_CIPHER_CTX_set_padding(ctx, 0);
        std::string plain(text.size() + 8, '\0');
        int n = 0;
        EVP_DecryptUpdate(ctx, reinterpret_cast<uint8_t*>(&plain[0]), &n,
                          reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<int>(text.size()));
        EVP_CIPHER_CTX_free(ctx);
        plain.resize(static_cast<size_t>(n));
        // A zero length doesn't tell whether padding was written, so only segments with a known
        // length are trimmed. A last byte of 3 removes 3 bytes.
        if (length != 0 && !plain.empty()) {
            uint8_t pad = static_cast<uint8_t>(plain.back());
            EXPECT_TRUE(pad >= 1 && pad <= 8);
            plain.resize(plain.size() - pad);
        }
        z_stream z{};
        // Negative window bits select raw deflate data, without the zlib header and checksum.
        inflateInit2(&z, -15);
        // Holds at most 1 MiB of text for one segment; a test that logs more in one run needs a
        // larger buffer.
        std::string inflated(1 << 20, '\0');
        z.next_in = reinterpret_cast<Bytef*>(&plain[0]);
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = reinterpret_cast<Bytef*>(&inflated[0]);
        z.avail_out = static_cast<uInt>(inflated.size());
        // Gives out all the text available so far, which is what a stream without a final block
        // needs when the log is read while open.
        inflate(&z, Z_SYNC_FLUSH);
        inflated.resize(inflated.size() - z.avail_out);
        inflateEnd(&z);
        out += inflated;
        offset = end;
    }
    return out;
}

const std::string kKey = "0123456789abcdef";
const uint8_t* KeyBytes()
{
    return reinterpret_cast<const uint8_t*>(kKey.data());
}

// Contents reads the file again at each call, so a test can look at it between two writes.
class CipheredLogTest : public LogTempFolder {
protected:
    std::string LogPath() const { return Path("conn.log").string(); }
    std::string Contents() const { return ReadAll(Path("conn.log")); }
};

} // namespace

TEST_F(CipheredLogTest, CipheredHeaderPatchAndChain)
{
    {
        CCypherLog log;
        ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 4096));
        EXPECT_TRUE(log.IsCiphered());
        EXPECT_EQ(log.GetFileSize(), 8u);
        // The length is given because the header holds zero bytes, which would end the literal
        // early.
        EXPECT_EQ(Contents(), std::string("ZCL1\0\0\0\0", 8));
        log.Write("\xEF\xBB\xBF", 3);
        log.WriteTitle("Creating context", 0);
        log.EndEntry();
        // Each write is complete in the file, before any close.
        EXPECT_NE(DecodeZcl1(Contents(), kKey).find("Creating context"), std::string::npos);
        EXPECT_TRUE(log.Close());
    }
    size_t firstSize = Contents().size();
    // After Close the segment is its 8-byte header and whole cipher blocks.
    EXPECT_EQ((firstSize - 8) % 8, 0u);
    {
        CCypherLog log;
        ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 4096));
        log.Write("second run", 10);
    } // the destructor finishes the segment as Close does
    std::string data = Contents();
    // The second run has filled in the first segment's length, so the reader finds the next header
    // at that offset. Its own length stays zero even after it was finished, until a later run
    // follows.
    EXPECT_EQ(Le32(data, 4), firstSize);
    EXPECT_EQ(data.compare(firstSize, 4, "ZCL1"), 0);
    EXPECT_EQ(Le32(data, firstSize + 4), 0u);
    std::string plain = DecodeZcl1(data, kKey);
    EXPECT_EQ(plain.substr(0, 3), "\xEF\xBB\xBF");
    EXPECT_EQ(plain.substr(plain.size() - 10), "second run");
}

TEST_F(CipheredLogTest, CipheredLargeWritesAndMaxBlock)
{
    // Changing numbers keep the text from being compressed to almost nothing, so it passes through
    // the small buffers many times.
    std::string big;
    for (int i = 0; big.size() < 200000; ++i)
        big += std::to_string(i * 7919) + (i % 13 ? "," : "\r\n");
    {
        CCypherLog log;
        ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 100)); // tiny buffers
        log.Write(big.data(), static_cast<uint32_t>(big.size()));
        // The limit applies to the writes that follow; the large one above went in whole.
        log.SetMaxBlock(10);
        log.Write("0123456789abcdefghij", 20); // cut, no marker below 25
        log.SetMaxBlock(30);
        // The marker comes on top of the limit: 30 bytes of text and 25 of marker.
        log.Write(big.data(), 100);
        log.Close();
    }
    EXPECT_EQ(DecodeZcl1(Contents(), kKey),
              big + "0123456789" + big.substr(0, 30) + " ...block is too large...");
}

TEST_F(CipheredLogTest, TinyBufferSizeIsRaised)
{
    CCypherLog log;
    ASSERT_TRUE(log.OpenCiphered(LogPath().c_str(), KeyBytes(), 16, 0));
    log.Write("still written", 13);
    log.Close();
    // A buffer size of zero still gives a working log.
    EXPECT_EQ(DecodeZcl1(Contents(), kKey), "still written");
}

TEST_F(CipheredLogTest, KeyLengthIsTheGivenOne)
{
    {
        CCypherLog shortKey;
        ASSERT_TRUE(shortKey.OpenCiphered(LogPath().c_str(), KeyBytes(), 4, 512));
        shortKey.Write("four byte key", 13);
    }
    // Only the first four key bytes decipher the log, so the key was neither filled up nor read
    // beyond the given length.
    EXPECT_EQ(DecodeZcl1(Contents(), kKey.substr(0, 4)), "four byte key");
}
