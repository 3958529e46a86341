/*
 * Decodes PNG data held in memory into BGRA pixels and can read the size from the header alone.
 * PngImage::Load checks the signature, lets ReadHeader validate the size and set the transforms,
 * allocates the row buffers, has ReadRows fill them and ends with ConvertPngRows. The state these
 * steps share is in PngReader, whose read position ReadCallback advances.
 */
#include "ui/images/png_image.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

// libpng reports errors by longjmp. The functions that arm the jump hold no C++ objects with
// destructors, and every buffer is allocated between two armed phases, never inside one.
namespace {

// Lives in Load, outside the functions that call setjmp, so a jump never skips its destructor and
// the libpng structures are released on every return path.
struct PngReader {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t consumed = 0;
    png_structp png = nullptr;
    png_infop info = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    int colorType = -1;
    size_t rowBytes = 0;

    ~PngReader()
    {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

void ReadCallback(png_structp png, png_bytep out, size_t count)
{
    auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
    // consumed never exceeds size, so this subtraction cannot wrap, whereas consumed + count
    // could. png_error does not return, so the copy is not reached.
    if (count > reader->size - reader->consumed)
        png_error(png, "truncated");
    std::memcpy(out, reader->bytes + reader->consumed, count);
    reader->consumed += count;
}

void ErrorCallback(png_structp png, png_const_charp)
{
    // libpng requires that an error handler not return. The jump lands in ReadHeader or ReadRows,
    // whichever armed it last, and that function returns false.
    png_longjmp(png, 1);
}

void WarningCallback(png_structp, png_const_charp)
{
}

// Reads the header and sets up the transforms. False on any libpng error or refused size.
bool ReadHeader(PngReader& r)
{
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_set_read_fn(r.png, &r, ReadCallback);
    png_set_user_limits(r.png, PngImage::kMaxSide, PngImage::kMaxSide);
    png_read_info(r.png, r.info);
    const uint32_t width = png_get_image_width(r.png, r.info);
    const uint32_t height = png_get_image_height(r.png, r.info);
    // The side limits alone are not enough: 16384 x 16384 passes them but is 268435456 pixels, 16
    // times kMaxPixels.
    if (width == 0 || height == 0 || width > PngImage::kMaxSide || height > PngImage::kMaxSide ||
        static_cast<uint64_t>(width) * height > PngImage::kMaxPixels)
        return false;
    // Expanding turns palettes into RGB, low-depth gray into 8 bits and transparent colours into
    // an alpha channel, so only the four colour types ChannelCount knows should remain.
    png_set_expand(r.png);
    png_set_strip_16(r.png);
    png_set_interlace_handling(r.png);
    // Must follow the transform calls: the colour type, row size and bit depth read below then
    // describe the converted rows, not those in the file.
    png_read_update_info(r.png, r.info);
    r.width = width;
    r.height = height;
    r.colorType = png_get_color_type(r.png, r.info);
    r.rowBytes = png_get_rowbytes(r.png, r.info);
    return png_get_bit_depth(r.png, r.info) == 8;
}

// Reads every row and the chunks after the image data.
bool ReadRows(PngReader& r, png_bytep* rows)
{
    // Armed again because the jump target set in ReadHeader became invalid when that function
    // returned.
    if (setjmp(png_jmpbuf(r.png)))
        return false;
    png_read_image(r.png, rows);
    png_read_end(r.png, r.info);
    return true;
}

int ChannelCount(int colorType)
{
    switch (colorType) {
    case 0:
        return 1;
    case 2:
        return 3;
    case 4:
        return 2;
    case 6:
        return 4;
    default:
        return 0;
    }
}

} // namespace

bool HasPngSignature(const uint8_t* bytes, size_t size)
{
    return bytes != nullptr && size >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

namespace {

uint32_t BigEndian32(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
           static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

} // namespace

// The smallest accepted input is 33 bytes: 8 of signature, 8 of length and type, 13 of data and 4
// of checksum. The checksum itself is not compared. width and height are written only on success.
bool ReadPngSize(const uint8_t* bytes, size_t size, int& width, int& height)
{
    // Signature, chunk length 13, "IHDR", width, height.
    if (!HasPngSignature(bytes, size) || size < 8 + 8 + 13 + 4 || BigEndian32(bytes + 8) != 13 ||
        std::memcmp(bytes + 12, "IHDR", 4) != 0)
        return false;
    const uint32_t w = BigEndian32(bytes + 16);
    const uint32_t h = BigEndian32(bytes + 20);
    if (w == 0 || h == 0 || w > PngImage::kMaxSide || h > PngImage::kMaxSide ||
        static_cast<uint64_t>(w) * h > PngImage::kMaxPixels)
        return false;
    width = static_cast<int>(w);
    height = static_cast<int>(h);
    return true;
}

bool ConvertPngRows(int colorType, const uint8_t* const* rows, int width, int height, uint8_t* bgra)
{
    // Unknown types are turned away here, before any output, so the default case of the switch
    // below handles only type 6.
    const int channels = ChannelCount(colorType);
    if (channels == 0)
        return false;
    // One loop per colour type: the type is chosen once per row, not once per pixel.
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = rows[y];
        // Output rows are packed without padding, so bgra must hold width * height * 4 bytes.
        uint8_t* out = bgra + static_cast<size_t>(y) * width * 4;
        switch (colorType) {
        case 0:
            for (int x = 0; x < width; ++x, in += 1, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = 255;
            }
            break;
        case 2:
            for (int x = 0; x < width; ++x, in += 3, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = 255;
            }
            break;
        case 4:
            for (int x = 0; x < width; ++x, in += 2, out += 4) {
                out[0] = out[1] = out[2] = in[0];
                out[3] = in[1];
            }
            break;
        default:
            for (int x = 0; x < width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
            break;
        }
    }
    return true;
}

bool PngImage::Load(const uint8_t* bytes, size_t size)
{
    // Cleared before the first check, so a failed Load also discards an earlier image.
    m_decoded = false;
    m_width = m_height = 0;
    m_pixels.clear();
    if (!HasPngSignature(bytes, size))
        return false;
    PngReader r;
    r.bytes = bytes;
    r.size = size;
    r.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, ErrorCallback, WarningCallback);
    if (r.png == nullptr)
        return false;
    r.info = png_create_info_struct(r.png);
    if (r.info == nullptr || !ReadHeader(r))
        return false;
    const int channels = ChannelCount(r.colorType);
    // ConvertPngRows steps through each row by channel count, so the row size must match exactly:
    // 100 RGBA pixels need 400 bytes.
    if (channels == 0 || r.rowBytes != static_cast<size_t>(r.width) * channels)
        return false;

    // At the pixel limit this buffer and the BGRA one below can take 64 MiB each, both alive until
    // Load returns.
    std::vector<uint8_t> decoded(r.rowBytes * r.height);
    std::vector<png_bytep> rows(r.height);
    for (uint32_t y = 0; y < r.height; ++y)
        rows[y] = decoded.data() + y * r.rowBytes;
    if (!ReadRows(r, rows.data()))
        return false;

    std::vector<uint8_t> pixels(static_cast<size_t>(r.width) * r.height * 4);
    if (!ConvertPngRows(r.colorType, rows.data(), static_cast<int>(r.width),
                        static_cast<int>(r.height), pixels.data()))
        return false;
    // The members change only once everything has been converted, so a failure before this leaves
    // the image empty.
    m_pixels.swap(pixels);
    m_width = static_cast<int>(r.width);
    m_height = static_cast<int>(r.height);
    m_decoded = true;
    return true;
}
