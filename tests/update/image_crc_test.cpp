#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "update/data/image_crc.h"

namespace {

// Outside reference: zlib's crc32 chained over the included segments from 0xFFFFFFFF.
uint32_t ZlibChain(const std::string& data, const std::vector<std::pair<size_t, size_t>>& keep)
{
    uLong crc = 0xFFFFFFFFu;
    for (const auto& seg : keep) {
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data.data() + seg.first),
                    static_cast<uInt>(seg.second - seg.first));
    }
    return static_cast<uint32_t>(crc);
}

uint32_t Ours(const std::string& data, const std::vector<ImageRange>& excluded)
{
    return ImageCrcWithout(reinterpret_cast<const uint8_t*>(data.data()), data.size(), excluded);
}

std::string Image(size_t n)
{
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>((i * 131) ^ (i >> 3));
    return data;
}

TEST(ImageCrcWalk, ExcludesExactlyThePlaceholderBytes)
{
    const std::string data = Image(1000);
    struct Case {
        const char* what;
        std::vector<ImageRange> excluded;
        std::vector<std::pair<size_t, size_t>> kept;
    } cases[] = {
        {"no placeholder", {}, {{0, 1000}}},
        {"two apart", {{600, 700}, {100, 200}}, {{0, 100}, {200, 600}, {700, 1000}}},
        {"touching", {{100, 200}, {200, 300}}, {{0, 100}, {300, 1000}}},
        {"at the start", {{0, 50}, {500, 520}}, {{50, 500}, {520, 1000}}},
        {"overlapping", {{100, 300}, {250, 400}}, {{0, 100}, {400, 1000}}},
        {"past the end", {{900, 1200}}, {{0, 900}}},
        {"empty range", {{300, 300}}, {{0, 1000}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ours(data, c.excluded), ZlibChain(data, c.kept)) << c.what;
    EXPECT_EQ(Ours("", {}), 0xFFFFFFFFu);
    EXPECT_EQ(Ours(data, {{0, 1000}}), 0xFFFFFFFFu);
}

TEST(ImageCrcWalk, CopiesDifferingInPlaceholderValuesAgree)
{
    std::string a = Image(4096);
    const std::string marker = "SERVER_URL_HERE:";
    a.replace(100, marker.size(), marker); // the program's own copy of the marker text
    a.replace(3000, marker.size() + 1, marker + '\0');
    std::string b = a;
    b.replace(3000 + marker.size() + 1, 9, "http://x/");
    const int64_t at =
        FindLastOccurrence(reinterpret_cast<const uint8_t*>(a.data()), a.size(), marker.c_str());
    EXPECT_EQ(at, 3000);
    const std::vector<ImageRange> excluded = {{3000, 3000 + marker.size() + 1 + 128}};
    EXPECT_EQ(Ours(a, excluded), Ours(b, excluded));
    EXPECT_NE(Ours(a, {}), Ours(b, {}));
    EXPECT_EQ(FindLastOccurrence(reinterpret_cast<const uint8_t*>(a.data()), 5, "SERVER"), -1);
}

} // namespace
