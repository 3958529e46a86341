// Decodes image files as the skin loader does and writes each result for an outside comparison:
//   png_decode_tool OUTDIR FILE...
// For every FILE, OUTDIR/<name>.bgra holds width and height (u32, little-endian) and the
// premultiplied B, G, R, A pixels, top row first; a refused file prints "refused <name>".
#include "png_decode_tool.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string BaseName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PutU32(std::ofstream& out, uint32_t value)
{
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
        static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
    out.write(reinterpret_cast<const char*>(bytes), 4);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: png_decode_tool OUTDIR FILE...\n");
        return 2;
    }
    const std::string outDir = argv[1];
    int failures = 0;
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            ++failures;
            continue;
        }
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
        std::vector<uint8_t> pixels;
        int width = 0;
        int height = 0;
        const std::string name = BaseName(argv[i]);
        if (!DecodeForCheck(bytes, pixels, width, height)) {
            std::printf("refused %s\n", name.c_str());
            continue;
        }
        std::ofstream out(outDir + "/" + name + ".bgra", std::ios::binary);
        PutU32(out, static_cast<uint32_t>(width));
        PutU32(out, static_cast<uint32_t>(height));
        out.write(reinterpret_cast<const char*>(pixels.data()),
                  static_cast<std::streamsize>(pixels.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", name.c_str());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
