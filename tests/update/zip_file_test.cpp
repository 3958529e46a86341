/*
 * Checks how CZipFile opens archives, looks up names and extracts entries, both into a buffer and
 * through an IEntryOutput. Input comes from two sources: fixture archives read from disk, whose
 * members are rebuilt here byte for byte, and archives that BuildZip assembles in memory from
 * Member records, so that single header fields can be wrong. Either kind reaches the reader
 * through StreamOf. Most in-memory cases then go through ExtractOnly, which extracts the first
 * entry both ways and compares the two. A reader has to open an archive before entries can be
 * found or extracted, and opening another one replaces the first.
 */
#include "update/archive/simple_mem_read_stream.h"
#include "update/archive/zip_file.h"

#include "archive_test_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace archive_test;

namespace {

// Member contents of the fixtures made by data/make_zip_fixtures.sh.
std::vector<uint8_t> UpdateXml()
{
    return Bytes(Repeat("<update version=\"1\"/>\n", 200));
}
std::vector<uint8_t> NestedXml()
{
    return Bytes(Repeat("nested\n", 50));
}
std::vector<uint8_t> BinDat()
{
    std::vector<uint8_t> out(65536);
    // The sum passes 2^32 for the last values of i and wraps, which does no harm: only bits 3 to
    // 10 are kept. For i = 5 it is 25 + 35 = 60, and 60 >> 3 stores 7.
    for (uint32_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(((i * i + 7 * i) >> 3) & 0xFF);
    return out;
}

// The length is passed as int32_t, so an archive has to stay below 2 GiB.
std::unique_ptr<ISimpleReadStream> StreamOf(const std::vector<uint8_t>& bytes)
{
    return std::make_unique<CSimpleMemReadStream>(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// An empty read is reported with the fixture's name but does not stop the call, so the caller
// still gets the result of Open to compare.
uint32_t OpenFixture(CZipFile& zip, const std::string& name)
{
    const std::vector<uint8_t> bytes = ReadFileBytes(DataPath(name));
    EXPECT_FALSE(bytes.empty()) << name;
    return zip.Open(StreamOf(bytes));
}

// Extracts the named entry the way the build description reader does.
uint32_t ExtractByName(CZipFile& zip, const std::string& name, std::vector<uint8_t>& out)
{
    int index = -1;
    uint32_t result = zip.Find(name, &index);
    if (result != kZipOk)
        return result;
    // The extra byte keeps out.data() usable for an entry of size 0, since Extract answers a null
    // buffer with kZipNullPointer. It is dropped again below, so callers compare just the entry's
    // own bytes.
    out.assign(static_cast<size_t>(zip.GetEntrySize(index)) + 1, 0xEE);
    result = zip.Extract(index, out.data());
    out.pop_back();
    return result;
}

TEST(ZipFile, ReadsArchivesOfOutsideTools)
{
    struct Expect {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    // The same three members are expected in each fixture, whichever way it was packed, so one
    // table serves all three.
    const Expect members[] = {
        {"update.xml", UpdateXml()},
        {"dir\\update.xml", NestedXml()},
        {"bin.dat", BinDat()},
    };
    for (const char* fixture : {"zip_deflate.zip", "zip_store.zip", "python_zipfile.zip"}) {
        CZipFile zip;
        ASSERT_EQ(OpenFixture(zip, fixture), kZipOk) << fixture;
        for (const Expect& m : members) {
            std::vector<uint8_t> out;
            EXPECT_EQ(ExtractByName(zip, m.name, out), kZipOk) << fixture << " " << m.name;
            EXPECT_EQ(out, m.bytes) << fixture << " " << m.name;
        }
    }
}

TEST(ZipFile, EmptyStoredMemberAndFolderEntriesAreValidEmptyEntries)
{
    CZipFile zip;
    ASSERT_EQ(OpenFixture(zip, "zip_deflate.zip"), kZipOk);
    EXPECT_EQ(zip.GetEntryCount(), 6);
    for (const char* name : {"empty.txt", "emptydir\\", "dir\\"}) {
        int index = -1;
        ASSERT_EQ(zip.Find(name, &index), kZipOk) << name;
        EXPECT_EQ(zip.GetEntrySize(index), 0);
        // Extract needs a non-null buffer even for an empty entry; the unchanged sentinel shows
        // that nothing was written to it.
        uint8_t sentinel = 0x5A;
        EXPECT_EQ(zip.Extract(index, &sentinel), kZipOk) << name;
        EXPECT_EQ(sentinel, 0x5A);
    }
}

TEST(ZipFile, NamesUseBackslashesAndLookupIsExact)
{
    CZipFile zip;
    ASSERT_EQ(OpenFixture(zip, "zip_deflate.zip"), kZipOk);
    int index = -1;
    // The reader turns slashes into backslashes in the names it stores, not in the name it is
    // asked for, so the slash form is not found. Case is not folded either.
    EXPECT_EQ(zip.Find("dir/update.xml", &index), kZipNotFound);
    EXPECT_EQ(zip.Find("Update.xml", &index), kZipNotFound);
    ASSERT_EQ(zip.Find("dir\\update.xml", &index), kZipOk);
    EXPECT_EQ(zip.GetEntryName(index), "dir\\update.xml");
    EXPECT_EQ(zip.GetEntrySize(index), 350);
    EXPECT_EQ(zip.Find("update.xml", nullptr), kZipNullPointer);
}

TEST(ZipFile, RefusalsOfOutsideArchives)
{
    struct Case {
        const char* fixture;
        uint32_t open;
        uint32_t extract;
    };
    // The extract column is only read when open is kZipOk; the 0 in the other rows is a filler. An
    // archive comment follows the end record, which then no longer fills the last 22 bytes of the
    // file.
    const Case cases[] = {
        {"zip_comment.zip", kZipNoEndRecord, 0},
        {"zip_bzip2.zip", kZipOk, kZipUnsupportedMethod},
        {"bsdtar_descriptor.zip", kZipOk, kZipFormatError}, // sizes only in a data descriptor
        // ZIP64 records sit between the directory and the end record.
        {"zip_stdin.zip", kZipFormatError, 0},
    };
    for (const Case& c : cases) {
        CZipFile zip;
        ASSERT_EQ(OpenFixture(zip, c.fixture), c.open) << c.fixture;
        // A refused archive must not leave a partly filled entry list behind.
        if (c.open != kZipOk) {
            EXPECT_EQ(zip.GetEntryCount(), 0);
            continue;
        }
        ASSERT_GE(zip.GetEntryCount(), 1);
        std::vector<uint8_t> out(static_cast<size_t>(zip.GetEntrySize(0)) + 1);
        EXPECT_EQ(zip.Extract(0, out.data()), c.extract) << c.fixture;
    }
}

TEST(ZipFile, LaterDuplicateNameWins)
{
    CZipFile zip;
    ASSERT_EQ(OpenFixture(zip, "zip_duplicate.zip"), kZipOk);
    int index = -1;
    ASSERT_EQ(zip.Find("update.xml", &index), kZipOk);
    // Both entries carry the same name, and the lookup has to give the second one, index 1. The
    // content check then shows that extraction follows that index.
    EXPECT_EQ(index, 1);
    std::vector<uint8_t> out;
    ASSERT_EQ(ExtractByName(zip, "update.xml", out), kZipOk);
    EXPECT_EQ(out, NestedXml());
}

// Builds one-member archives with chosen header fields.
struct Member {
    std::string name = "a.bin";
    uint16_t method = 8;
    std::vector<uint8_t> data; // the bytes stored after the local header
    // BuildZip writes this to the local and the central header alike. 0xFFFFFFFF stands for "use
    // data.size()", so that value itself cannot be put into an archive.
    uint32_t localPackedSize = 0xFFFFFFFF; // default: data.size()
    // Also written to both headers. It stays 0 unless a test sets it, whatever data holds.
    uint32_t centralSize = 0; // uncompressed size in the central record
};

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& input)
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // The negative window bits make zlib write a raw deflate stream without its own header and
    // checksum, which is the form ZIP members hold.
    deflateInit2(&z, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    // deflateBound gives room for the worst case, so the single deflate call with Z_FINISH can
    // complete the stream. The vector is cut to the real length afterwards.
    std::vector<uint8_t> out(deflateBound(&z, static_cast<uLong>(input.size())));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Low byte first, as ZIP fields are stored. Bits above 16 are dropped, so a longer value loses its
// top without notice.
void Put16(std::vector<uint8_t>& v, uint32_t x)
{
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
// Low half first: 0x04034B50 becomes the bytes 50 4B 03 04, which start with "PK".
void Put32(std::vector<uint8_t>& v, uint32_t x)
{
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// Local headers and member data go straight to the output while the central records gather in a
// second buffer. That buffer is appended once all members are placed, followed by the 22-byte end
// record. No sizes are checked against each other, so a test can make them disagree.
std::vector<uint8_t> BuildZip(const std::vector<Member>& members)
{
    std::vector<uint8_t> out;
    std::vector<uint8_t> central;
    for (const Member& m : members) {
        // Taken before anything of this member is written, because the central record must point
        // at the start of its local header.
        const uint32_t offset = static_cast<uint32_t>(out.size());
        const uint32_t packed = m.localPackedSize == 0xFFFFFFFF
                                    ? static_cast<uint32_t>(m.data.size())
                                    : m.localPackedSize;
        Put32(out, 0x04034B50);
        Put16(out, 20);
        Put16(out, 0);
        Put16(out, m.method);
        Put32(out, 0);
        // The CRC-32 field is left at 0 here and in the central record. Tests that expect kZipOk
        // therefore depend on the reader not holding it against the content.
        Put32(out, 0);
        Put32(out, packed);
        Put32(out, m.centralSize);
        Put16(out, static_cast<uint32_t>(m.name.size()));
        Put16(out, 0);
        out.insert(out.end(), m.name.begin(), m.name.end());
        out.insert(out.end(), m.data.begin(), m.data.end());

        Put32(central, 0x02014B50);
        Put16(central, 20);
        Put16(central, 20);
        Put16(central, 0);
        Put16(central, m.method);
        Put32(central, 0);
        Put32(central, 0);
        Put32(central, packed);
        Put32(central, m.centralSize);
        Put16(central, static_cast<uint32_t>(m.name.size()));
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put16(central, 0);
        Put32(central, 0);
        Put32(central, offset);
        central.insert(central.end(), m.name.begin(), m.name.end());
    }
    // Has to be read before the central records are appended; afterwards out.size() would be the
    // end of the directory and not its start.
    const uint32_t centralOffset = static_cast<uint32_t>(out.size());
    out.insert(out.end(), central.begin(), central.end());
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, static_cast<uint32_t>(members.size()));
    Put16(out, static_cast<uint32_t>(members.size()));
    Put32(out, static_cast<uint32_t>(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

// Collects what ExtractTo hands on, in pieces of at most 1 MiB.
struct CollectingOutput : IEntryOutput {
    std::vector<uint8_t> bytes;
    // With the default no block is refused.
    size_t refuseAfter = SIZE_MAX;
    bool Write(const uint8_t* data, uint32_t length) override
    {
        EXPECT_LE(length, 1u << 20);
        // A block that would pass the limit is refused whole, so bytes holds only complete earlier
        // blocks.
        if (bytes.size() + length > refuseAfter)
            return false;
        bytes.insert(bytes.end(), data, data + length);
        return true;
    }
};

// Extracts the first member into a buffer, and again through ExtractTo, which must give the
// same result and the same bytes.
uint32_t ExtractOnly(const std::vector<uint8_t>& archive, std::vector<uint8_t>& out)
{
    CZipFile zip;
    const uint32_t open = zip.Open(StreamOf(archive));
    if (open != kZipOk)
        return open;
    // Sized to the stated length with no spare byte. If Open fails, this is not reached and the
    // caller's vector keeps its old content.
    out.assign(static_cast<size_t>(zip.GetEntrySize(0)), 0);
    const uint32_t result = zip.Extract(0, out.data());
    CollectingOutput streamed;
    EXPECT_EQ(zip.ExtractTo(0, streamed), result);
    // After a failure the two ways may have got to different points, so the bytes are compared
    // only on success.
    if (result == kZipOk) {
        EXPECT_TRUE(streamed.bytes == out);
    }
    return result;
}

TEST(ZipFile, DeclaredSizesMustMatchWhatComesOut)
{
    const std::vector<uint8_t> text = Bytes(Repeat("size checks ", 300));
    const std::vector<uint8_t> packed = Deflate(text);
    std::vector<uint8_t> cut(packed.begin(), packed.begin() + packed.size() / 2);
    const uint32_t size = static_cast<uint32_t>(text.size());

    struct Case {
        const char* what;
        uint16_t method;
        std::vector<uint8_t> data;
        uint32_t centralSize;
        uint32_t expected;
    };
    // The text is 12 * 300 = 3600 bytes. A deflated entry stated as 3500 succeeds with its first
    // 3500 bytes, while 3601 fails because the stream ends one byte short. A stored entry has no
    // such leeway: its packed and stated sizes must be equal. The garbage starts with 0xFF, whose
    // low bits name the block type that deflate reserves, so inflating fails at once.
    const Case cases[] = {
        {"deflated, exact", 8, packed, size, kZipOk},
        // The buffer full before the stream ends: the entry is cut at the stated size.
        {"deflated, stated size smaller", 8, packed, size - 100, kZipOk},
        {"deflated, stated size larger", 8, packed, size + 1, kZipFormatError},
        {"deflated, stream cut short", 8, cut, size, kZipFormatError},
        {"deflated, garbage", 8, Bytes("\xFF\xFF\xFF\xFF garbage"), size, kZipFormatError},
        // Bytes after the end of the deflate stream are not part of the entry.
        {"deflated, bytes after the stream's end", 8, Concat(packed, Bytes("tail")), size, kZipOk},
        {"stored, exact", 0, text, size, kZipOk},
        {"stored, packed larger than stated", 0, text, size - 1, kZipFormatError},
        {"stored, packed smaller than stated", 0,
         std::vector<uint8_t>(text.begin(), text.end() - 1), size, kZipFormatError},
        {"method 12", 12, packed, size, kZipUnsupportedMethod},
    };
    for (const Case& c : cases) {
        Member m;
        m.method = c.method;
        m.data = c.data;
        m.centralSize = c.centralSize;
        std::vector<uint8_t> out;
        EXPECT_EQ(ExtractOnly(BuildZip({m}), out), c.expected) << c.what;
        if (c.expected == kZipOk) {
            // Only the stated number of bytes is expected, which is less than the whole text in
            // the case cut to size - 100.
            EXPECT_EQ(out, std::vector<uint8_t>(text.begin(), text.begin() + c.centralSize))
                << c.what;
        }
    }
}

// Entries of one archive, read in turn by one reader, large and small in any order.
TEST(ZipFile, EntriesOfManySizesComeOutWholeInTurn)
{
    std::vector<Member> members;
    std::vector<std::vector<uint8_t>> contents;
    const size_t sizes[] = {1500000, 7, 300000, 0, 2500000, 64};
    // Runs on from one entry to the next, so no entry starts with the same sequence as another and
    // mixed-up contents would show.
    uint32_t x = 777;
    for (size_t size : sizes) {
        std::vector<uint8_t> data(size);
        for (auto& b : data) {
            // Unsigned overflow is meant to wrap here. The top byte is used because the low bits
            // of such a generator repeat after a short period.
            x = x * 1103515245u + 12345u;
            b = static_cast<uint8_t>('a' + (x >> 24) % 16); // compresses to about half
        }
        Member m;
        m.name = "f" + std::to_string(members.size());
        m.data = Deflate(data);
        m.centralSize = static_cast<uint32_t>(size);
        members.push_back(m);
        contents.push_back(data);
    }
    CZipFile zip;
    ASSERT_EQ(zip.Open(StreamOf(BuildZip(members))), kZipOk);
    for (int i = 0; i < zip.GetEntryCount(); ++i) {
        // The extra byte catches a write past the entry and gives the empty entry a non-null
        // buffer. Contents run from 'a' to 'p', so a stray content byte cannot pass for 0xEE.
        std::vector<uint8_t> out(static_cast<size_t>(zip.GetEntrySize(i)) + 1, 0xEE);
        EXPECT_EQ(zip.Extract(i, out.data()), kZipOk) << i;
        EXPECT_EQ(out.back(), 0xEE) << "written past the entry " << i;
        out.pop_back();
        EXPECT_TRUE(out == contents[size_t(i)]) << i;
    }
}

TEST(ZipFile, LargeDeflatedMembersPassThroughInPieces)
{
    // Barely compressible data, so the packed stream spans several read pieces.
    std::vector<uint8_t> data(1500000);
    uint32_t x = 12345;
    for (auto& b : data) {
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>(x >> 24);
    }
    const std::vector<uint8_t> packed = Deflate(data);
    // Guards the premise of the test: if the data packed better, the cuts below would not fall in
    // the pieces they are meant for.
    ASSERT_GT(packed.size(), 1000000u);
    Member m;
    m.data = packed;
    m.centralSize = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out;
    ASSERT_EQ(ExtractOnly(BuildZip({m}), out), kZipOk);
    EXPECT_TRUE(out == data);

    // localPackedSize keeps its default, so the headers follow the shorter data and the archive
    // itself stays consistent. Only the deflate stream ends too early.
    m.data.resize(packed.size() - 1000); // cut in the last piece
    EXPECT_EQ(ExtractOnly(BuildZip({m}), out), kZipFormatError);
    m.data.resize(300000); // cut after the first piece
    EXPECT_EQ(ExtractOnly(BuildZip({m}), out), kZipFormatError);
    m.data = packed;
    m.data[packed.size() / 2] ^= 0xFF; // damaged in the middle
    m.data[packed.size() / 2 + 1] ^= 0xFF;
    const uint32_t damaged = ExtractOnly(BuildZip({m}), out);
    // Flipped bits can still decode to the right number of bytes, so a successful result is
    // accepted as long as the content differs from the original.
    EXPECT_TRUE(damaged == kZipFormatError || out != data);
}

TEST(ZipFile, StreamedExtractionSpansManyOutputBlocks)
{
    // 5 MiB that deflate well: the packed data is small and the output fills the 1 MiB
    // output block five times while the last input piece is being finished.
    std::vector<uint8_t> data(5u << 20);
    // The pattern repeats every 256 bytes and shifts by one every 4096, so it deflates well
    // without being one constant run.
    for (uint32_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>((i * 7 + (i >> 12)) & 0xFF);
    Member m;
    m.data = Deflate(data);
    ASSERT_LT(m.data.size(), 256u << 10);
    m.centralSize = static_cast<uint32_t>(data.size());
    std::vector<uint8_t> out;
    ASSERT_EQ(ExtractOnly(BuildZip({m}), out), kZipOk);
    EXPECT_TRUE(out == data);

    // an output that refuses stops the extraction, stored or deflated
    for (uint16_t method : {uint16_t(8), uint16_t(0)}) {
        Member member = m;
        member.method = method;
        // A stored member needs the plain bytes, so that its packed size equals the stated size.
        if (method == 0)
            member.data = data;
        CZipFile zip;
        ASSERT_EQ(zip.Open(StreamOf(BuildZip({member}))), kZipOk);
        CollectingOutput refusing;
        // Two full 1 MiB blocks fit, and the third would make 3 MiB and is refused, which leaves
        // exactly 2 MiB collected.
        refusing.refuseAfter = 2u << 20;
        EXPECT_EQ(zip.ExtractTo(0, refusing), kZipFormatError) << method;
        EXPECT_EQ(refusing.bytes.size(), 2u << 20) << method;
    }
}

TEST(ZipFile, PackedDataBeyondTheArchiveIsRefusedBeforeAllocation)
{
    Member m;
    m.method = 8;
    m.data = Deflate(Bytes("abc"));
    m.centralSize = 3;
    m.localPackedSize = 0x7FFFFFF0; // far beyond the archive
    std::vector<uint8_t> out;
    EXPECT_EQ(ExtractOnly(BuildZip({m}), out), kZipFormatError);
    m.method = 0;
    // Stated and packed size are made equal so that the stored entry is not refused for a
    // mismatch. ExtractOnly is not used here, because it would allocate a buffer of the stated
    // size, close to 2 GiB.
    m.centralSize = 0x7FFFFFF0;
    CZipFile zip;
    ASSERT_EQ(zip.Open(StreamOf(BuildZip({m}))), kZipOk);
    // 16 bytes are enough only because the refusal has to come before anything is written.
    uint8_t small[16];
    EXPECT_EQ(zip.Extract(0, small), kZipFormatError);
}

TEST(ZipFile, HostileNamesArriveAsStoredForTheUnpackerToJudge)
{
    std::vector<Member> members(3);
    members[0].name = "../x";
    members[1].name = "C:\\x";
    members[2].name = "a:b";
    for (Member& m : members) {
        m.method = 0;
        m.data = Bytes("data");
        m.centralSize = 4;
    }
    CZipFile zip;
    ASSERT_EQ(zip.Open(StreamOf(BuildZip(members))), kZipOk);
    // The slash is converted as in any other name, but the leading dots stay, as do the drive and
    // the colon below. Whoever unpacks by these names has to check them.
    EXPECT_EQ(zip.GetEntryName(0), "..\\x");
    EXPECT_EQ(zip.GetEntryName(1), "C:\\x");
    EXPECT_EQ(zip.GetEntryName(2), "a:b");
}

TEST(ZipFile, DamagedDirectoriesAreFormatErrors)
{
    Member m;
    m.method = 0;
    m.data = Bytes("data");
    m.centralSize = 4;
    const std::vector<uint8_t> good = BuildZip({m});
    // The end record without a comment is 22 bytes, and a central record is 46 bytes plus the
    // name. With a.bin and 4 data bytes the archive has 112 bytes, so end is 90 and central is 90
    // - 51 = 39.
    const size_t end = good.size() - 22;
    const size_t central = end - (46 + m.name.size());

    struct Case {
        const char* what;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    // The patches are little-endian: a directory size of 65535 in a 112-byte archive, an entry
    // count of 5 with one record present, and a name length of 64 in a directory of 51 bytes.
    const Case cases[] = {
        {"directory larger than the archive", end + 12, {0xFF, 0xFF, 0x00, 0x00}},
        {"more entries than records", end + 8, {0x05, 0x00}},
        {"bad central signature", central, {'P', 'K', 0x09, 0x09}},
        {"name running past the directory", central + 28, {0x40, 0x00}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bad.begin() + c.offset);
        CZipFile zip;
        EXPECT_EQ(zip.Open(StreamOf(bad)), kZipFormatError) << c.what;
        EXPECT_EQ(zip.GetEntryCount(), 0) << c.what;
    }

    std::vector<uint8_t> badLocal = good;
    // The directory is still intact here; only the signature of the local header is broken.
    // ExtractOnly returns the error whether Open or Extract reports it.
    badLocal[0] = 'X';
    std::vector<uint8_t> out;
    EXPECT_EQ(ExtractOnly(badLocal, out), kZipFormatError);
}

TEST(ZipFile, NamesOf260BytesOrMoreAreRefused)
{
    Member m;
    m.method = 0;
    // 259 is the longest name accepted, and one byte more makes Open refuse the whole archive.
    m.name = std::string(259, 'n');
    CZipFile ok;
    EXPECT_EQ(ok.Open(StreamOf(BuildZip({m}))), kZipOk);
    m.name = std::string(260, 'n');
    CZipFile refused;
    EXPECT_EQ(refused.Open(StreamOf(BuildZip({m}))), kZipFormatError);
}

TEST(ZipFile, ArgumentAndStateErrors)
{
    CZipFile zip;
    int index = 0;
    uint8_t byte = 0;
    // The refused Open leaves the reader without entries, so the calls below get the answers of
    // one that was never opened.
    EXPECT_EQ(zip.Open(nullptr), kZipInvalidArg);
    EXPECT_EQ(zip.Find("x", &index), kZipNoEntries);
    EXPECT_EQ(zip.Extract(0, &byte), kZipNoEntries);
    EXPECT_EQ(zip.GetEntrySize(0), -1);
    EXPECT_EQ(zip.GetEntryName(0), "");

    CZipFile empty;
    ASSERT_EQ(empty.Open(StreamOf(BuildZip({}))), kZipOk);
    EXPECT_EQ(empty.Find("x", &index), kZipNoEntries); // not "not found"

    ASSERT_EQ(OpenFixture(zip, "zip_deflate.zip"), kZipOk);
    EXPECT_EQ(zip.Extract(-1, &byte), kZipInvalidArg);
    // The fixture has six entries, so 6 is the first index past the end.
    EXPECT_EQ(zip.Extract(6, &byte), kZipInvalidArg);
    EXPECT_EQ(zip.Extract(0, nullptr), kZipNullPointer);
    EXPECT_EQ(zip.GetEntrySize(6), -1);

    // A second Open replaces the first archive; a refused one leaves none open.
    ASSERT_EQ(OpenFixture(zip, "zip_duplicate.zip"), kZipOk);
    EXPECT_EQ(zip.GetEntryCount(), 2);
    EXPECT_EQ(OpenFixture(zip, "zip_comment.zip"), kZipNoEndRecord);
    EXPECT_EQ(zip.GetEntryCount(), 0);
    EXPECT_EQ(zip.Find("update.xml", &index), kZipNoEntries);

    // Two bytes cannot hold the 22-byte end record.
    const std::vector<uint8_t> tiny = Bytes("PK");
    EXPECT_EQ(zip.Open(StreamOf(tiny)), kZipNoEndRecord);
}

} // namespace
