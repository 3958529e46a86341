// Proves that each third-party library is linked and called, in every build (native and
// under Wine). Each check uses a known vector, so a mis-built library fails here first.
// OpenSSL, a test reference only, is built into the host tests alone: see
// dependency_smoke_openssl_test.cpp.
#include <gtest/gtest.h>

#include <png.h>
#include <picohttpparser.h>
#include <tinyxml2.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <unrar/rar.hpp>
#include <unrar/dll.hpp>

namespace {

TEST(DependencySmoke, ZlibInflatesRawDeflate)
{
    const std::string text = "raw deflate, window bits -15, raw deflate, window bits -15";
    z_stream def{};
    // Negative window bits select a raw stream without zlib header or checksum. The inflating side
    // must be given the same -15, or it would look for a header.
    ASSERT_EQ(deflateInit2(&def, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // Finishing in a single call needs room for the whole result; 256 bytes are ample for 58 bytes
    // of text.
    std::vector<unsigned char> packed(256);
    def.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    def.avail_in = static_cast<uInt>(text.size());
    def.next_out = packed.data();
    def.avail_out = static_cast<uInt>(packed.size());
    ASSERT_EQ(deflate(&def, Z_FINISH), Z_STREAM_END);
    // The length is taken from the stream before deflateEnd releases its state.
    packed.resize(def.total_out);
    deflateEnd(&def);

    z_stream inf{};
    ASSERT_EQ(inflateInit2(&inf, -15), Z_OK);
    // The buffer has exactly the size of the text, so a longer result would not reach
    // Z_STREAM_END.
    std::string out(text.size(), '\0');
    inf.next_in = packed.data();
    inf.avail_in = static_cast<uInt>(packed.size());
    inf.next_out = reinterpret_cast<Bytef*>(&out[0]);
    inf.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&inf, Z_FINISH), Z_STREAM_END);
    inflateEnd(&inf);
    EXPECT_EQ(out, text);
}

// A read position over bytes it does not own; pos never passes size, since ReadFromMemory checks
// before it advances.
struct PngSource {
    const unsigned char* data;
    size_t size;
    size_t pos;
};

// Read callback for libpng, which expects exactly count bytes and has no way to take fewer.
// png_error does not return: it jumps back to the setjmp of the test, so the copy is not reached
// on a short source.
void ReadFromMemory(png_structp png, png_bytep out, png_size_t count)
{
    auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
    if (src->pos + count > src->size)
        png_error(png, "read past end");
    std::memcpy(out, src->data + src->pos, count);
    src->pos += count;
}

TEST(DependencySmoke, LibpngDecodesFromMemory)
{
    // A 2x1 RGB image: one red and one blue pixel.
    static const unsigned char image[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00,
        0x00, 0x7b, 0x40, 0xe8, 0xdd, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0xf8, 0xcf, 0x00, 0x04, 0xff, 0x01, 0x07, 0x00, 0x01, 0xff, 0xe2, 0x23,
        0x9e, 0x59, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // With no error handlers given, libpng reports errors by jumping to png_jmpbuf.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_TRUE(png && info);
    PngSource src{image, sizeof(image), 0};
    // Two pixels of three bytes. The row and the source are created before setjmp, so a jump back
    // skips no constructor and both are still alive.
    std::vector<unsigned char> row(6);
    // Must be set before the first libpng call that can fail on the image; after a jump, execution
    // continues inside this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        FAIL() << "libpng rejected the image";
    }
    png_set_read_fn(png, &src, ReadFromMemory);
    png_read_info(png, info);
    png_set_expand(png);
    // Applies the requested expansion to the row layout. An 8-bit RGB image without transparency
    // stays at three bytes per pixel, so the 6-byte row still fits.
    png_read_update_info(png, info);
    EXPECT_EQ(png_get_image_width(png, info), 2u);
    EXPECT_EQ(png_get_image_height(png, info), 1u);
    png_read_row(png, row.data(), nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    // The inner parentheses keep the commas of the list from being taken as macro arguments.
    EXPECT_EQ(row, (std::vector<unsigned char>{255, 0, 0, 0, 0, 255}));
}

TEST(DependencySmoke, Tinyxml2ParsesAndPrints)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse("<root><common a=\"7\">text</common></root>"), tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* common = doc.RootElement()->FirstChildElement("common");
    ASSERT_TRUE(common);
    EXPECT_EQ(common->IntAttribute("a"), 7);
    EXPECT_STREQ(common->GetText(), "text");
    // A null file makes the printer write to memory, and compact mode leaves out line breaks and
    // indentation, so the output can equal the input exactly.
    tinyxml2::XMLPrinter printer(nullptr, true);
    doc.Print(&printer);
    EXPECT_STREQ(printer.CStr(), "<root><common a=\"7\">text</common></root>");
}

// The library hands over unpacked data in blocks: p1 is the address, p2 the size and user the
// string set in UserData. Blocks are appended because one file may come in several. Returning 1
// lets the work go on; -1 would stop it.
int CALLBACK CollectRarData(UINT msg, LPARAM user, LPARAM p1, LPARAM p2)
{
    if (msg == UCM_PROCESSDATA)
        reinterpret_cast<std::string*>(user)->append(reinterpret_cast<const char*>(p1),
                                                     static_cast<size_t>(p2));
    return 1;
}

TEST(DependencySmoke, UnrarExtractsAnEntry)
{
    // RAR 4 archive with one stored file "hello.txt" = "hello, rar".
    static const unsigned char archive[] = {
        0x52, 0x61, 0x72, 0x21, 0x1a, 0x07, 0x00, 0xcf, 0x90, 0x73, 0x00, 0x00, 0x0d,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x70, 0x5c, 0x74, 0x00, 0x80, 0x29,
        0x00, 0x0a, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x02, 0x00, 0x5d, 0x25,
        0x34, 0x00, 0x00, 0x00, 0x21, 0x14, 0x30, 0x09, 0x00, 0x20, 0x00, 0x00, 0x00,
        0x68, 0x65, 0x6c, 0x6c, 0x6f, 0x2e, 0x74, 0x78, 0x74, 0x68, 0x65, 0x6c, 0x6c,
        0x6f, 0x2c, 0x20, 0x72, 0x61, 0x72, 0xc4, 0x3d, 0x7b, 0x00, 0x40, 0x07, 0x00};
    // The library opens archives by path, so the bytes have to be written to a file first.
    const std::string path = ::testing::TempDir() + "dependency_smoke.rar";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    std::fwrite(archive, 1, sizeof(archive), f);
    std::fclose(f);

    // ArcName is a pointer to non-const characters, so it gets a writable, terminated copy that
    // lives until the archive is closed.
    std::vector<char> name(path.begin(), path.end());
    name.push_back('\0');
    RAROpenArchiveDataEx open{};
    open.ArcName = name.data();
    open.OpenMode = RAR_OM_EXTRACT;
    std::string extracted;
    open.Callback = CollectRarData;
    open.UserData = reinterpret_cast<LPARAM>(&extracted);
    HANDLE rar = RAROpenArchiveEx(&open);
    ASSERT_TRUE(rar) << "open result " << open.OpenResult;
    RARHeaderDataEx header{};
    // Reading the header moves to the entry; only then can RARProcessFile work on it.
    ASSERT_EQ(RARReadHeaderEx(rar, &header), ERAR_SUCCESS);
    EXPECT_STREQ(header.FileName, "hello.txt");
    // RAR_TEST unpacks and verifies the entry without creating a file, so the content arrives
    // through the callback alone.
    EXPECT_EQ(RARProcessFile(rar, RAR_TEST, nullptr, nullptr), ERAR_SUCCESS);
    // Closed before the removal, since Windows does not normally delete a file that is still open.
    RARCloseArchive(rar);
    std::remove(path.c_str());
    EXPECT_EQ(extracted, "hello, rar");
}

TEST(DependencySmoke, PicohttpparserParsesAnAnswerHead)
{
    const char head[] = "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes "
                        "0-9/100\r\nContent-Length: 10\r\n\r\n";
    int minor = -1, status = 0;
    const char* msg = nullptr;
    // The count goes in as the capacity of the header array and comes back as the number found: 8
    // in, 2 out.
    size_t msg_len = 0, count = 8;
    phr_header headers[8];
    // The result is the number of bytes used, or negative for a broken or incomplete head. The
    // terminator of the literal is left out of the length, and the last 0 says that no part was
    // parsed before.
    int used = phr_parse_response(head, sizeof(head) - 1, &minor, &status, &msg, &msg_len, headers,
                                  &count, 0);
    EXPECT_EQ(used, static_cast<int>(sizeof(head) - 1));
    EXPECT_EQ(status, 206);
    EXPECT_EQ(minor, 1);
    ASSERT_EQ(count, 2u);
    // Names point into the head and are not terminated, so the length has to go with them.
    EXPECT_EQ(std::string(headers[0].name, headers[0].name_len), "Content-Range");
}

} // namespace
