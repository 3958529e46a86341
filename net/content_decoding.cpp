#include "net/content_decoding.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>

#include "net/download_errors.h"

namespace NetEx {

namespace {

constexpr uint32_t kOutStep = 256 * 1024;

// zlib's window bits: 16 + 15 reads a gzip member, 15 a zlib stream, -15 raw deflate.
int Inflate(int windowBits, const uint8_t* data, uint32_t size, uint32_t maxOut, CBuffer& out)
{
    z_stream stream = {};
    if (inflateInit2(&stream, windowBits) != Z_OK)
        return kErrorBodyCut;
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = size;
    int result = Z_OK;
    int error = 0;
    while (result == Z_OK) {
        if (out.Size() > maxOut) {
            error = kErrorBodyOverLimit;
            break;
        }
        const uint32_t room = std::min<uint32_t>(kOutStep, maxOut - out.Size() + 1);
        if (!out.EnsureFree(room)) {
            error = kErrorBodyOverLimit;
            break;
        }
        stream.next_out = out.WriteAddress(room);
        stream.avail_out = room;
        result = inflate(&stream, Z_NO_FLUSH);
        out.Commit(room - stream.avail_out);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the stream ended before its end mark
    }
    inflateEnd(&stream);
    if (error != 0)
        return error;
    if (out.Size() > maxOut)
        return kErrorBodyOverLimit;
    // Whole means: the end mark and its checks reached, and nothing left over behind it.
    if (result != Z_STREAM_END || stream.avail_in != 0)
        return kErrorBodyCut;
    return 0;
}

} // namespace

ContentCoding ContentCodingOf(const std::string& value)
{
    std::string coding;
    for (char c : value)
        if (c != ' ' && c != '\t')
            coding += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (coding.empty() || coding == "identity")
        return eCoding_None;
    if (coding == "gzip" || coding == "x-gzip")
        return eCoding_Gzip;
    if (coding == "deflate")
        return eCoding_Deflate;
    return eCoding_Other;
}

int DecodeContent(ContentCoding coding, const uint8_t* data, uint32_t size, uint32_t maxOut,
                  CBuffer& out)
{
    out.Reset();
    if (coding == eCoding_Gzip)
        return Inflate(16 + MAX_WBITS, data, size, maxOut, out);
    // "deflate" means a zlib stream; some servers send raw deflate under that name.
    const int error = Inflate(MAX_WBITS, data, size, maxOut, out);
    if (error != kErrorBodyCut ||
        (size >= 2 && (data[0] & 0x0F) == Z_DEFLATED && ((data[0] << 8) | data[1]) % 31 == 0))
        return error;
    out.Reset();
    return Inflate(-MAX_WBITS, data, size, maxOut, out);
}

} // namespace NetEx
