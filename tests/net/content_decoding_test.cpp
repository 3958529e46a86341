/*
 * Compresses a text on the spot, decodes it with DecodeContent and checks the error and the
 * result. A whole stream must give the text back; one that is cut, altered or followed by other
 * bytes must report kErrorBodyCut, and one that decodes to more than the caller allows
 * kErrorBodyOverLimit. A smaller test maps header values to codings, whatever their case and outer
 * spaces.
 */
#include "net/content_decoding.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "net/download_errors.h"

using namespace NetEx;

namespace {

// Coded by zlib itself: 16 + 15 window bits write gzip, 15 zlib, -15 raw deflate.
std::string Coded(const std::string& text, int windowBits)
{
    // The zeroed struct makes zlib use its own memory functions.
    z_stream stream = {};
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    // deflateBound gives the largest size the result can take, so the single deflate call with
    // Z_FINISH below can complete the stream.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(&out[0]);
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    // Cuts the string to the bytes really written; total_out is read before deflateEnd releases
    // the stream.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

int Decode(ContentCoding coding, const std::string& coded, uint32_t maxOut, std::string& text)
{
    CBuffer out;
    const int error = DecodeContent(coding, reinterpret_cast<const uint8_t*>(coded.data()),
                                    static_cast<uint32_t>(coded.size()), maxOut, out);
    // Filled after an error as well, so the text counts only when 0 is returned.
    out.ToString(text);
    return error;
}

} // namespace

TEST(ContentDecoding, CodingNames)
{
    EXPECT_EQ(eCoding_None, ContentCodingOf(""));
    EXPECT_EQ(eCoding_None, ContentCodingOf("Identity"));
    EXPECT_EQ(eCoding_Gzip, ContentCodingOf(" GZIP "));
    EXPECT_EQ(eCoding_Gzip, ContentCodingOf("x-gzip"));
    EXPECT_EQ(eCoding_Deflate, ContentCodingOf("deflate"));
    EXPECT_EQ(eCoding_Other, ContentCodingOf("br"));
}

TEST(ContentDecoding, WholeStreamsDecodeAndCutOnesFail)
{
    std::string text;
    // The changing numbers keep the lines from being all alike; the text has over 260000 bytes,
    // well under the limit of 1 << 24.
    for (int i = 0; i < 20000; ++i)
        text += "terms text " + std::to_string(i * 7919 % 1000) + "\n";
    const std::string gzip = Coded(text, 16 + MAX_WBITS);
    // A gzip stream ends in eight bytes, four of CRC and four of length: one row drops all eight,
    // another replaces just the CRC. The last two rows set the limit one byte below the decoded
    // size, and exactly at it.
    struct Case {
        const char* name;
        ContentCoding coding;
        std::string coded;
        uint32_t maxOut;
        int error;
    } cases[] = {
        {"gzip", eCoding_Gzip, gzip, 1u << 24, 0},
        {"zlib under deflate", eCoding_Deflate, Coded(text, MAX_WBITS), 1u << 24, 0},
        {"raw deflate under deflate", eCoding_Deflate, Coded(text, -MAX_WBITS), 1u << 24, 0},
        {"gzip cut in half", eCoding_Gzip, gzip.substr(0, gzip.size() / 2), 1u << 24,
         kErrorBodyCut},
        {"gzip without its trailer", eCoding_Gzip, gzip.substr(0, gzip.size() - 8), 1u << 24,
         kErrorBodyCut},
        {"gzip with a wrong CRC", eCoding_Gzip,
         gzip.substr(0, gzip.size() - 8) + std::string(4, '\x55') + gzip.substr(gzip.size() - 4),
         1u << 24, kErrorBodyCut},
        {"gzip with bytes behind it", eCoding_Gzip, gzip + "junk", 1u << 24, kErrorBodyCut},
        {"not coded at all", eCoding_Gzip, text.substr(0, 100), 1u << 24, kErrorBodyCut},
        {"decoded longer than the limit", eCoding_Gzip, gzip,
         static_cast<uint32_t>(text.size() - 1), kErrorBodyOverLimit},
        {"decoded exactly the limit", eCoding_Gzip, gzip, static_cast<uint32_t>(text.size()), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string decoded;
        EXPECT_EQ(c.error, Decode(c.coding, c.coded, c.maxOut, decoded));
        if (c.error == 0) {
            // Comparing inside EXPECT_TRUE keeps a failure from printing both long texts.
            EXPECT_TRUE(decoded == text);
        }
    }
}
