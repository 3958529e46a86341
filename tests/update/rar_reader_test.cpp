#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"

#include "tools/rar4_writer.h"

#include "archive_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace archive_test;

namespace {

std::string FixturePath(const std::string& name)
{
    return std::string(LAUNCHER_RAR_FIXTURES) + "/" + name;
}

std::unique_ptr<ISimpleReadStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<CSimpleMemReadStream>(bytes.data(), static_cast<int32_t>(bytes.size()));
}

std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size()) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<uint8_t> Contents(const CBuffer& b)
{
    return b.Size() == 0 ? std::vector<uint8_t>()
                         : std::vector<uint8_t>(b.Data(), b.Data() + b.Size());
}

// Collects what ExtractCurrent hands on.
struct CollectingOutput : IEntryOutput {
    std::vector<uint8_t> bytes;
    bool Write(const uint8_t* data, uint32_t length) override
    {
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
};

// Every entry as a listing line in the form of rar_fixtures.py; false when an entry fails.
// Streamed: through NextEntry and ExtractCurrent with an output, as large entries go.
bool ListAll(RarReader& reader, std::set<std::string>& lines, bool streamed = false)
{
    for (;;) {
        CollectingOutput output;
        if (streamed) {
            if (!reader.NextEntry())
                return false;
            if (!reader.CurrentName().empty() && !reader.CurrentIsFolder() &&
                !reader.ExtractCurrent(output))
                return false;
        } else {
            if (!reader.ExtractNext())
                return false;
            output.bytes = Contents(reader.Output());
        }
        if (reader.CurrentName().empty())
            return true;
        const std::string name = Utf8(reader.CurrentNameW());
        if (name.back() == '\\') {
            EXPECT_EQ(output.bytes.size(), 0u) << name;
            lines.insert("D\t" + name);
        } else {
            EXPECT_EQ(output.bytes.size(), reader.CurrentSize()) << name;
            char tail[32];
            std::snprintf(tail, sizeof(tail), "\t%u\t%08x", unsigned(output.bytes.size()),
                          output.bytes.empty() ? 0u : Rar4StoreWriter::Crc32(output.bytes));
            lines.insert("F\t" + name + tail);
        }
    }
}

class RarFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!FileExists(FixturePath("test_read_format_rar.rar.expected")))
            GTEST_SKIP() << "libarchive RAR fixtures missing in " << LAUNCHER_RAR_FIXTURES
                         << " (made by the RarFixturesSetup test)";
    }

    std::vector<uint8_t> Load(const std::string& name)
    {
        std::vector<uint8_t> bytes = ReadFileBytes(FixturePath(name));
        EXPECT_FALSE(bytes.empty()) << name;
        return bytes;
    }
};

TEST_F(RarFixtures, EntriesEqualWhatUnarExtracts)
{
    const char* fixtures[] = {
        "test_read_format_rar.rar", // stored, folders, a link
        "test_read_format_rar_binary_data.rar",
        "test_read_format_rar_compress_best.rar",
        "test_read_format_rar_compress_normal.rar", // LZ
        "test_read_format_rar_filter.rar", // E8 filter
        "test_read_format_rar_multi_lzss_blocks.rar",
        "test_read_format_rar_noeof.rar", // no end block
        "test_read_format_rar_ppmd_lzss_conversion.rar", // PPMd
        "test_read_format_rar_sfx.exe", // behind a self-extractor stub
        "test_read_format_rar_subblock.rar",
        "test_read_format_rar_unicode.rar", // Unicode names
        "test_read_format_rar_windows.rar",
    };
    for (const char* fixture : fixtures) {
        std::set<std::string> expected;
        std::ifstream listing(FixturePath(std::string(fixture) + ".expected"), std::ios::binary);
        std::string line;
        while (std::getline(listing, line)) {
            if (!line.empty())
                expected.insert(line);
        }
        ASSERT_FALSE(expected.empty()) << fixture;

        for (bool streamed : {false, true}) {
            RarReader reader;
            ASSERT_TRUE(reader.Open(StreamOf(Load(fixture)))) << fixture;
            std::set<std::string> got;
            EXPECT_TRUE(ListAll(reader, got, streamed)) << fixture << " " << streamed;
            EXPECT_EQ(got, expected) << fixture << " " << streamed;
            EXPECT_EQ(reader.EntryCount(), static_cast<int>(got.size())) << fixture;
            // After the last entry the reader keeps reporting the end.
            EXPECT_TRUE(reader.ExtractNext()) << fixture;
            EXPECT_TRUE(reader.CurrentName().empty()) << fixture;
        }
    }
}

TEST_F(RarFixtures, RefusedArchives)
{
    for (const char* fixture :
         {"test_read_format_rar5_stored.rar", "test_read_format_rar5_compressed.rar",
          "test_read_format_rar_encryption_header.rar"}) {
        RarReader reader;
        EXPECT_FALSE(reader.Open(StreamOf(Load(fixture)))) << fixture;
        EXPECT_EQ(reader.EntryCount(), 0) << fixture;
        EXPECT_FALSE(reader.ExtractNext()) << fixture;
    }
}

TEST_F(RarFixtures, EncipheredSplitAndDamagedEntriesFail)
{
    for (const char* fixture :
         {"test_read_format_rar_encryption_data.rar",
          "test_read_format_rar_encryption_partially.rar",
          "test_read_format_rar_multivolume.part0001.rar",
          "test_read_format_rar_multivolume.part0002.rar", "test_read_format_rar_invalid1.rar"}) {
        for (bool streamed : {false, true}) {
            RarReader reader;
            ASSERT_TRUE(reader.Open(StreamOf(Load(fixture)))) << fixture;
            std::set<std::string> got;
            EXPECT_FALSE(ListAll(reader, got, streamed)) << fixture << " " << streamed;
        }
    }
}

TEST_F(RarFixtures, CorruptPpmdDataFailsWithoutHarm)
{
    for (const char* fixture : {"test_read_format_rar_ppmd_use_after_free.rar",
                                "test_read_format_rar_ppmd_use_after_free2.rar"}) {
        RarReader reader;
        if (!reader.Open(StreamOf(Load(fixture))))
            continue;
        std::set<std::string> got;
        ListAll(reader, got);
    }
}

TEST_F(RarFixtures, FindFileUnpacksUpToTheWantedEntry)
{
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(Load("test_read_format_rar_compress_normal.rar"))));
    CBuffer* found = reader.FindFile("testdir\\LibarchiveAddingTest.html");
    ASSERT_NE(found, nullptr);
    EXPECT_GT(found->Size(), 0u);
    EXPECT_EQ(reader.FindFile("testdir\\test.txt"), nullptr); // it lay before the current entry
}

// Archives made by our own writer.
std::vector<uint8_t> WriterArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    Rar4StoreWriter writer;
    for (const auto& f : files) {
        if (!f.first.empty() && f.first.back() == '\\')
            writer.AddDirectory(f.first);
        else
            writer.AddFile(f.first, Bytes(f.second));
    }
    return writer.Finish();
}

TEST(RarReader, StoredEntriesAndFoldersComeBackByteForByte)
{
    std::vector<uint8_t> big(300000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 131 + (i >> 9));
    Rar4StoreWriter writer;
    writer.AddDirectory("theme");
    writer.AddFile("theme\\skin.xml", Bytes("<skin/>"));
    writer.AddFile("empty.txt", {});
    writer.AddFile("theme/big.bin", big);
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(writer.Finish())));
    EXPECT_EQ(reader.EntryCount(), 4);

    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "theme\\");
    EXPECT_EQ(reader.Output().Size(), 0u);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "theme\\skin.xml");
    EXPECT_EQ(Contents(reader.Output()), Bytes("<skin/>"));
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "empty.txt");
    EXPECT_EQ(reader.Output().Size(), 0u);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "theme\\big.bin");
    EXPECT_EQ(Contents(reader.Output()), big);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "");
}

TEST(RarReader, EmptyArchiveOpensWithNoEntries)
{
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(Rar4StoreWriter().Finish())));
    EXPECT_EQ(reader.EntryCount(), 0);
    EXPECT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "");
    EXPECT_EQ(reader.FindFile("x"), nullptr);
}

TEST(RarReader, FindFileIsCaseSensitive)
{
    const std::vector<uint8_t> archive = WriterArchive({{"a.txt", "a"}, {"update.xml", "<u/>"}});
    RarReader lower;
    ASSERT_TRUE(lower.Open(StreamOf(archive)));
    EXPECT_EQ(lower.FindFile("Update.xml"), nullptr);
    RarReader exact;
    ASSERT_TRUE(exact.Open(StreamOf(archive)));
    CBuffer* found = exact.FindFile("update.xml");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Contents(*found), Bytes("<u/>"));
}

TEST(RarReader, HostileNamesArriveForTheUnpackerToJudgeWithColonsTurnedIntoUnderscores)
{
    // As RAR's own extraction does: ":" becomes "_", "/" becomes "\\"; ".." stays for the
    // unpacker to refuse.
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(
        WriterArchive({{"..\\x", "1"}, {"C:\\x", "2"}, {"a:b", "3"}, {"dir/f:s:t.txt", "4"}}))));
    std::vector<std::string> names;
    std::vector<std::u16string> wideNames;
    while (reader.ExtractNext() && !reader.CurrentName().empty()) {
        names.push_back(reader.CurrentName());
        wideNames.push_back(reader.CurrentNameW());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"..\\x", "C_\\x", "a_b", "dir\\f_s_t.txt"}));
    EXPECT_EQ(wideNames,
              (std::vector<std::u16string>{u"..\\x", u"C_\\x", u"a_b", u"dir\\f_s_t.txt"}));
}

TEST(RarReader, SelfExtractorStubs)
{
    const std::vector<uint8_t> archive = WriterArchive({{"f.txt", "payload"}});
    struct Case {
        const char* what;
        size_t stubSize;
        bool opens;
    };
    const Case cases[] = {
        {"small stub", 4096, true},
        {"stub just inside the search", 7 + 0xFFFF0 - 8, true},
        {"stub beyond the search", 7 + 0xFFFF0 + 16, false},
    };
    for (const Case& c : cases) {
        // A stub full of "R" bytes that start no mark.
        std::vector<uint8_t> bytes(c.stubSize);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (i % 3 == 0) ? 'R' : static_cast<uint8_t>('a' + i % 7);
        bytes[0] = 'M';
        bytes[1] = 'Z';
        bytes.insert(bytes.end(), archive.begin(), archive.end());
        RarReader reader;
        ASSERT_EQ(reader.Open(StreamOf(bytes)), c.opens) << c.what;
        if (!c.opens)
            continue;
        ASSERT_TRUE(reader.ExtractNext()) << c.what;
        EXPECT_EQ(reader.CurrentName(), "f.txt");
        EXPECT_EQ(Contents(reader.Output()), Bytes("payload"));
    }
}

TEST(RarReader, MarksThatAreRefused)
{
    const std::vector<uint8_t> archive = WriterArchive({{"f.txt", "payload"}});
    std::vector<uint8_t> rar5 = archive;
    rar5[6] = 0x01;
    std::vector<uint8_t> sfxRar5(100, 'x');
    sfxRar5.insert(sfxRar5.end(), rar5.begin(), rar5.end());
    std::vector<uint8_t> noMark = Bytes(Repeat("no archive here R", 100));
    std::vector<uint8_t> tiny = Bytes("Rar!");
    for (const std::vector<uint8_t>* bytes : {&rar5, &sfxRar5, &noMark, &tiny}) {
        RarReader reader;
        EXPECT_FALSE(reader.Open(StreamOf(*bytes)));
    }
    RarReader reader;
    EXPECT_FALSE(reader.Open(nullptr));
    EXPECT_FALSE(reader.ExtractNext());
}

TEST(RarReader, EntryFlagsAndChecksThatFail)
{
    struct Case {
        const char* what;
        Rar4StoreWriter::EntryOptions options;
    };
    std::vector<Case> cases(6);
    cases[0].what = "enciphered";
    cases[0].options.extraFlags = 0x0004;
    cases[1].what = "continued from a previous volume";
    cases[1].options.extraFlags = 0x0001;
    cases[2].what = "continued in the next volume";
    cases[2].options.extraFlags = 0x0002;
    cases[3].what = "wrong CRC";
    cases[3].options.declaredCrc = 0x12345678;
    cases[4].what = "stored size larger than the packed data";
    cases[4].options.declaredSize = 100;
    cases[5].what = "unknown unpack version";
    cases[5].options.method = 0x33;
    cases[5].options.unpackVersion = 50;
    for (const Case& c : cases) {
        Rar4StoreWriter writer;
        writer.AddFile("bad.txt", Bytes("some data"), c.options);
        writer.AddFile("after.txt", Bytes("after"));
        RarReader reader;
        ASSERT_TRUE(reader.Open(StreamOf(writer.Finish()))) << c.what;
        EXPECT_EQ(reader.EntryCount(), 2) << c.what;
        EXPECT_FALSE(reader.ExtractNext()) << c.what;
        RarReader finder;
        ASSERT_TRUE(finder.Open(StreamOf(writer.Finish())));
        EXPECT_EQ(finder.FindFile("after.txt"), nullptr) << c.what; // hidden behind the bad entry
    }
}

TEST(RarReader, CompressedEntryWithAbsurdSizeFailsWithoutHoldingIt)
{
    Rar4StoreWriter::EntryOptions options;
    options.method = 0x33;
    options.unpackVersion = 29;
    options.declaredSize = 0x7FFFFFFF;
    Rar4StoreWriter writer;
    writer.AddPacked("bomb.bin", std::vector<uint8_t>(64, 0x55), options);
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(writer.Finish())));
    EXPECT_FALSE(reader.ExtractNext());
    EXPECT_LE(reader.Output().Capacity(), 1u << 20); // bounded by the packed data, never 2 GiB

    options.declaredSize = 0x100000000LL; // beyond what an entry may hold
    Rar4StoreWriter large;
    large.AddPacked("large.bin", std::vector<uint8_t>(64, 0x55), options);
    RarReader second;
    ASSERT_TRUE(second.Open(StreamOf(large.Finish())));
    EXPECT_FALSE(second.ExtractNext());
}

TEST(RarReader, ArchiveCutShort)
{
    Rar4StoreWriter writer;
    writer.AddFile("one.txt", Bytes("first file"));
    writer.AddFile("two.txt", Bytes("second file"));
    const std::vector<uint8_t> noEnd = writer.Finish(false);

    // Cut after the last file's data: every entry, then the end.
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(noEnd)));
    EXPECT_EQ(reader.EntryCount(), 2);
    std::set<std::string> got;
    EXPECT_TRUE(ListAll(reader, got));
    EXPECT_EQ(got.size(), 2u);

    // Cut inside the last header: the entries before it, then the end.
    std::vector<uint8_t> inHeader(noEnd.begin(), noEnd.end() - 11 - 20);
    RarReader second;
    ASSERT_TRUE(second.Open(StreamOf(inHeader)));
    EXPECT_EQ(second.EntryCount(), 1);
    ASSERT_TRUE(second.ExtractNext());
    EXPECT_EQ(second.CurrentName(), "one.txt");
    ASSERT_TRUE(second.ExtractNext());
    EXPECT_EQ(second.CurrentName(), "");

    // Cut inside the last file's data: that entry is damaged.
    std::vector<uint8_t> inData(noEnd.begin(), noEnd.end() - 3);
    RarReader third;
    ASSERT_TRUE(third.Open(StreamOf(inData)));
    ASSERT_TRUE(third.ExtractNext());
    EXPECT_FALSE(third.ExtractNext());
}

TEST(RarReader, DamagedHeaderIsAnErrorNotTheEnd)
{
    Rar4StoreWriter writer;
    writer.AddFile("one.txt", Bytes("first file"));
    writer.AddFile("two.txt", Bytes("second file"));
    std::vector<uint8_t> bytes = writer.Finish();
    const size_t secondHeader = 7 + 13 + 32 + 7 + 10;
    bytes[secondHeader + 32] ^= 0x20; // a name byte; the header CRC no longer holds
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(bytes)));
    EXPECT_EQ(reader.EntryCount(), 1);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "one.txt");
    EXPECT_FALSE(reader.ExtractNext());
}

TEST(RarReader, MainHeaderRules)
{
    // Enciphered headers, and an encryption version of RAR 5.0 or later, are refused.
    Rar4StoreWriter encipheredHeaders(0x0080);
    RarReader first;
    EXPECT_FALSE(first.Open(StreamOf(encipheredHeaders.Finish())));

    std::vector<uint8_t> bytes = WriterArchive({{"f.txt", "x"}});
    std::vector<uint8_t> withVersion(bytes.begin(), bytes.begin() + 7);
    std::vector<uint8_t> main = {0, 0, 0x73, 0x00, 0x02, 14, 0, 0, 0, 0, 0, 0, 0, 37};
    withVersion.insert(withVersion.end(), main.begin(), main.end());
    withVersion.insert(withVersion.end(), bytes.begin() + 20, bytes.end());
    const uint32_t crc = Rar4StoreWriter::Crc32(std::vector<uint8_t>(main.begin() + 2, main.end()));
    withVersion[7] = crc & 0xFF;
    withVersion[8] = (crc >> 8) & 0xFF;
    RarReader second;
    EXPECT_FALSE(second.Open(StreamOf(withVersion)));
    withVersion[7 + 13] = 36;
    const uint32_t crc36 = Rar4StoreWriter::Crc32(
        std::vector<uint8_t>(withVersion.begin() + 9, withVersion.begin() + 21));
    withVersion[7] = crc36 & 0xFF;
    withVersion[8] = (crc36 >> 8) & 0xFF;
    RarReader third;
    EXPECT_TRUE(third.Open(StreamOf(withVersion)));
}

// RAR 1.4 archives: no writer exists, so they are built here from the format.
uint16_t Sum14(const std::vector<uint8_t>& data)
{
    uint32_t sum = 0;
    for (uint8_t b : data) {
        sum = (sum + b) & 0xFFFF;
        sum = ((sum << 1) | (sum >> 15)) & 0xFFFF;
    }
    return static_cast<uint16_t>(sum);
}

void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

std::vector<uint8_t>
Rar14Archive(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
             bool badSum = false)
{
    std::vector<uint8_t> out = {'R', 'E', '~', '^'};
    Put16(out, 7);
    out.push_back(0);
    for (const auto& f : files) {
        const bool dir = f.first.back() == '\\';
        const std::string name = dir ? f.first.substr(0, f.first.size() - 1) : f.first;
        Put32(out, static_cast<uint32_t>(f.second.size()));
        Put32(out, static_cast<uint32_t>(f.second.size()));
        Put16(out, static_cast<uint16_t>(Sum14(f.second) ^ (badSum ? 1 : 0)));
        Put16(out, static_cast<uint32_t>(21 + name.size()));
        Put32(out, 0);
        out.push_back(dir ? 0x10 : 0x20);
        out.push_back(0);
        out.push_back(2);
        out.push_back(static_cast<uint8_t>(name.size()));
        out.push_back(0); // stored
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), f.second.begin(), f.second.end());
    }
    return out;
}

TEST(RarReader, Rar14StoredEntriesWithTheirSixteenBitSum)
{
    const std::vector<uint8_t> data = Bytes(Repeat("old format ", 40));
    const auto archive = Rar14Archive({{"DIR\\", {}}, {"DIR\\A.TXT", data}, {"B.TXT", Bytes("b")}});
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(archive)));
    EXPECT_EQ(reader.EntryCount(), 3);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "DIR\\");
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "DIR\\A.TXT");
    EXPECT_EQ(Contents(reader.Output()), data);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "B.TXT");
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "");

    RarReader bad;
    ASSERT_TRUE(bad.Open(StreamOf(Rar14Archive({{"A.TXT", data}}, true))));
    EXPECT_FALSE(bad.ExtractNext());
}

TEST(RarReader, Rar14SelfExtractorNeedsItsName)
{
    const auto archive = Rar14Archive({{"A.TXT", Bytes("payload")}});
    std::vector<uint8_t> stub(64, 'x');
    std::vector<uint8_t> unnamed = stub;
    unnamed.insert(unnamed.end(), archive.begin(), archive.end());
    RarReader first;
    EXPECT_FALSE(first.Open(StreamOf(unnamed)));

    std::vector<uint8_t> named = stub;
    std::memcpy(&named[28], "RSFX", 4);
    named.insert(named.end(), archive.begin(), archive.end());
    RarReader second;
    ASSERT_TRUE(second.Open(StreamOf(named)));
    ASSERT_TRUE(second.ExtractNext());
    EXPECT_EQ(second.CurrentName(), "A.TXT");
    EXPECT_EQ(Contents(second.Output()), Bytes("payload"));
}

TEST(RarReader, ReopenReplacesTheArchive)
{
    RarReader reader;
    ASSERT_TRUE(reader.Open(StreamOf(WriterArchive({{"a.txt", "a"}, {"b.txt", "b"}}))));
    ASSERT_TRUE(reader.ExtractNext());
    ASSERT_TRUE(reader.Open(StreamOf(WriterArchive({{"c.txt", "c"}}))));
    EXPECT_EQ(reader.EntryCount(), 1);
    ASSERT_TRUE(reader.ExtractNext());
    EXPECT_EQ(reader.CurrentName(), "c.txt");
}

} // namespace
