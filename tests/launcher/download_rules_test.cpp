/*
 * Checks the rules a download follows: temporary file names, how much of a file on disk can be
 * kept, which bytes to request next, what kind of entry a name denotes, and the progress and free
 * space figures. The functions are called with plain values and judged by what they return, so no
 * file, server or window is needed. Resuming and range selection fit together: the received count
 * from the first is the offset the second starts at, as with 3 MiB of 5 MiB in both tests. The
 * tests share only the kMiB constant and can run in any order.
 */
#include "launcher/download/download_rules.h"

#include <gtest/gtest.h>

namespace {

// The type has 32 bits, so products wrap from 4096 * kMiB on. Larger sizes in these tests are
// written as 64-bit literals.
const uint32_t kMiB = 1u << 20;

// A pack is named by its CRC, as eight upper-case hex digits, and its size. The launcher keeps its
// file name and adds the version and the size.
TEST(DownloadTempNames, PacksAndLauncherFollowTheirPatterns)
{
    std::vector<TempNameInput> entries = {{"client.zip", 0x0A1B2C3D, 5000},
                                          {"Launcher.exe", 0xDEADBEEF, 123456}};
    auto names = AssignTempNames(u"C:\\Games\\K", entries, "1.2.30.4");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], u"C:\\Games\\K\\tmp\\0A1B2C3D.5000");
    EXPECT_EQ(names[1], u"C:\\Games\\K\\tmp\\Launcher.exe.1.2.30.4.123456");
}

TEST(DownloadTempNames, SameContentAndEmptyPacksGetNamesOfTheirOwn)
{
    // Entries with equal CRC and size would share one file, so later ones get a counter: b.zip
    // ends in .2, and the three empty packs end in nothing, .2 and .3. f.zip has the same size but
    // another CRC and needs no counter. Numbering follows the order of the queue.
    std::vector<TempNameInput> entries = {{"a.zip", 7, 100}, {"b.zip", 7, 100}, {"c.zip", 0, 0},
                                          {"d.zip", 0, 0},   {"e.zip", 0, 0},   {"f.zip", 8, 100}};
    auto names = AssignTempNames(u"D:\\X", entries, "");
    std::vector<std::u16string> expected = {
        u"D:\\X\\tmp\\00000007.100", u"D:\\X\\tmp\\00000007.100.2", u"D:\\X\\tmp\\00000000.0",
        u"D:\\X\\tmp\\00000000.0.2", u"D:\\X\\tmp\\00000000.0.3",   u"D:\\X\\tmp\\00000008.100"};
    EXPECT_EQ(names, expected);
    // The same queue gives the same names in a later run (resume finds its files).
    EXPECT_EQ(AssignTempNames(u"D:\\X", entries, ""), names);
}

TEST(DownloadTempNames, ServerVersionTextNeverEntersThePath)
{
    // Path steps, too few or too many parts, a colon, an empty part, letters, no text, a trailing
    // space, six digits and a minus sign each disqualify the version. The CRC then takes its place
    // in the name.
    const char* hostile[] = {"..\\..\\evil", "1.2.3", "1.2.3.4.5", "1.2.3.4:ads",  "1..3.4",
                             "a.b.c.d",      "",      "1.2.3.4 ",  "123456.1.1.1", "1.2.3.-4"};
    for (const char* version : hostile) {
        auto names = AssignTempNames(u"C:\\G", {{"Launcher.exe", 0x00ABCDEF, 42}}, version);
        EXPECT_EQ(names[0], u"C:\\G\\tmp\\Launcher.exe.00ABCDEF.42") << version;
    }
    // These pass at both ends; the upper limit of a part lies somewhere from 65535 to below the
    // refused 123456.
    EXPECT_TRUE(IsFourPartVersion("0.0.0.0"));
    EXPECT_TRUE(IsFourPartVersion("65535.1.22.333"));
}

TEST(DownloadTempNames, SizesAbove4GiBStayWhole)
{
    // Cut to 32 bits, this size would read 705032704 and could match another file's name.
    auto names = AssignTempNames(u"C:", {{"big.pkg", 1, 5000000000LL}}, "");
    EXPECT_EQ(names[0], u"C:\\tmp\\00000001.5000000000");
}

// The first four fields are the input, the last three the expected result. In every row received
// plus remaining equals size.
struct ResumeCase {
    int64_t size;
    uint32_t crc;
    int64_t onDisk;
    uint32_t diskCrc;
    bool discard;
    int64_t received;
    int64_t remaining;
};

TEST(DownloadResume, FromWhatTheTemporaryFileHolds)
{
    // The CRC counts only at full size: the first row differs in CRC and still resumes, because a
    // partial file cannot match yet. A file that is too large is dropped even with the right CRC.
    // For an empty pack the CRCs are not compared, only whether the file holds bytes.
    const ResumeCase cases[] = {
        {5 * kMiB, 0x1111, 3 * kMiB, 0x2222, false, 3 * kMiB, 2 * kMiB}, // 3 MB of 5 MB
        {5 * kMiB, 0x1111, 0, 0, false, 0, 5 * kMiB}, // nothing yet
        {5 * kMiB, 0x1111, 5 * kMiB, 0x1111, false, 5 * kMiB, 0}, // complete
        {5 * kMiB, 0x1111, 5 * kMiB, 0x9999, true, 0, 5 * kMiB}, // full size, wrong CRC
        {5 * kMiB, 0x1111, 6 * kMiB, 0x1111, true, 0, 5 * kMiB}, // too large
        {0, 0xFFFFFFFF, 0, 0, false, 0, 0}, // empty pack: complete at once
        {0, 0, 3, 0x1234, true, 0, 0}, // an empty pack's file holding bytes
        {6000000000LL, 5, 4500000000LL, 1, false, 4500000000LL, 1500000000LL},
    };
    for (const ResumeCase& c : cases) {
        ResumeResult r = ResumeFromDisk(c.size, c.crc, c.onDisk, c.diskCrc);
        EXPECT_EQ(r.discard, c.discard) << c.size << " " << c.onDisk;
        EXPECT_EQ(r.received, c.received) << c.size << " " << c.onDisk;
        EXPECT_EQ(r.remaining, c.remaining) << c.size << " " << c.onDisk;
    }
}

TEST(DownloadRanges, OneRangeFromTheReceivedOffsetAtMostOnePart)
{
    ByteRange r;
    // The length is the smaller of what is left and the part size: 5 - 3 = 2 MiB here, while 100 -
    // 40 = 60 MiB below is cut to 32.
    ASSERT_TRUE(NextByteRange(5 * kMiB, 3 * kMiB, 32 * kMiB, r));
    EXPECT_EQ(r.begin, static_cast<int32_t>(3 * kMiB));
    EXPECT_EQ(r.length, static_cast<int32_t>(2 * kMiB));
    ASSERT_TRUE(NextByteRange(100 * kMiB, 40 * kMiB, 32 * kMiB, r));
    EXPECT_EQ(r.begin, static_cast<int32_t>(40 * kMiB));
    EXPECT_EQ(r.length, static_cast<int32_t>(32 * kMiB));
    EXPECT_FALSE(NextByteRange(5, 5, 32 * kMiB, r)); // nothing left
    EXPECT_FALSE(NextByteRange(5, 6, 32 * kMiB, r));
    EXPECT_FALSE(NextByteRange(5, -1, 32 * kMiB, r));
    // 500,000,000 bytes are left, but the start lies above 2,147,483,647, the largest signed
    // 32-bit value.
    EXPECT_FALSE(NextByteRange(3000000000LL, 2500000000LL, 32 * kMiB, r)); // offset too far
}

TEST(DownloadEntries, KindOfACompleteEntry)
{
    EXPECT_EQ(ClassifyEntry("Launcher.exe"), EntryKind::kLauncher);
    EXPECT_EQ(ClassifyEntry("client.pkg"), EntryKind::kPackage);
    EXPECT_EQ(ClassifyEntry("data/client.zip"), EntryKind::kPackage);
    EXPECT_EQ(ClassifyEntry("data.rar"), EntryKind::kPackage);
    // The extension is compared with case, so .PKG is not taken for a package.
    EXPECT_EQ(ClassifyEntry("update.PKG"), EntryKind::kPlainFile);
    EXPECT_EQ(ClassifyEntry("bin/tool.bin"), EntryKind::kPlainFile);
    EXPECT_EQ(PlainFileTarget("bin/tool.bin"), u"bin\\tool.bin");
    // Refusal comes before the extension: a name that climbs out of the folder is refused although
    // it ends in .pkg. The byte 0xFF never occurs in valid UTF-8, so that name cannot be
    // converted.
    for (const char* name : {"../x.bin", "C:\\x.bin", "\\x.bin", "a\\..\\..\\x.pkg", "x.bin:ads",
                             "", "a//b.bin", "\xff.bin"}) {
        EXPECT_EQ(ClassifyEntry(name), EntryKind::kRefused) << name;
        EXPECT_TRUE(PlainFileTarget(name).empty()) << name;
    }
}

TEST(DownloadProgress, DownloadThenUnpackPercent)
{
    ProgressInput in;
    in.totalBytes = 10 * 1024;
    in.receivedBytes = 5 * 1024;
    ProgressView v = ComputeDownloadProgress(in);
    EXPECT_FALSE(v.unpackPhase);
    EXPECT_DOUBLE_EQ(v.percent, 50);
    EXPECT_DOUBLE_EQ(v.receivedKb, 5);
    EXPECT_DOUBLE_EQ(v.totalKb, 10);

    // Unpacking starts when the received bytes reach the total. From then on the percentage is
    // unpacked over announced bytes, 2 of 8 KiB = 25.
    in.receivedBytes = in.totalBytes;
    in.unpackTotal = 8 * 1024;
    in.unpackedBytes = 2 * 1024;
    v = ComputeDownloadProgress(in);
    EXPECT_TRUE(v.unpackPhase);
    EXPECT_DOUBLE_EQ(v.percent, 25);
    in.unpackedBytes = 80 * 1024; // more than announced: clamped
    EXPECT_DOUBLE_EQ(ComputeDownloadProgress(in).percent, 100);

    // The launcher update stays in the download phase; totals above 4 GiB do not wrap.
    in = ProgressInput();
    in.totalBytes = 6ull << 30;
    in.receivedBytes = 3ull << 30;
    in.launcherUpdate = true;
    EXPECT_DOUBLE_EQ(ComputeDownloadProgress(in).percent, 50);
    // Nothing to download: unpack phase, 100 % until the unpacker reports.
    EXPECT_DOUBLE_EQ(ComputeDownloadProgress(ProgressInput()).percent, 100);
}

TEST(DownloadProgress, KilobytesKeepTheirFractions)
{
    // The phase must be decided on bytes. 1800 and 2000 bytes are both 1 in whole kilobytes, so a
    // comparison there would announce unpacking with 200 bytes still missing. Dividing by 1024.0
    // keeps the expected values from being cut to integers.
    struct Case {
        uint64_t total;
        uint64_t received;
        bool unpackPhase;
        double receivedKb;
        double totalKb;
        double percent;
    } cases[] = {
        {1800, 900, false, 900 / 1024.0, 1800 / 1024.0, 50},
        // Less than a kilobyte missing is still the download, not the unpacking.
        {2000, 1800, false, 1800 / 1024.0, 2000 / 1024.0, 90},
        {110123, 110000, false, 110000 / 1024.0, 110123 / 1024.0, 110000 * 100.0 / 110123},
        {110123, 110123, true, 110123 / 1024.0, 110123 / 1024.0, 100},
        // Less than a kilobyte in all: a share of it, not nothing.
        {512, 256, false, 0.25, 0.5, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << " of " << c.total);
        ProgressInput in;
        in.totalBytes = c.total;
        in.receivedBytes = c.received;
        ProgressView v = ComputeDownloadProgress(in);
        EXPECT_EQ(v.unpackPhase, c.unpackPhase);
        EXPECT_DOUBLE_EQ(v.receivedKb, c.receivedKb);
        EXPECT_DOUBLE_EQ(v.totalKb, c.totalKb);
        EXPECT_DOUBLE_EQ(v.percent, c.percent);
    }
}

TEST(DownloadFreeSpace, EqualIsEnoughUnknownIsNot)
{
    EXPECT_TRUE(IsEnoughFreeSpace(true, 100, 100));
    EXPECT_FALSE(IsEnoughFreeSpace(true, 99, 100));
    // When the free space could not be determined, the figure passed with it does not count, even
    // if it is large enough.
    EXPECT_FALSE(IsEnoughFreeSpace(false, 1000, 100));
    EXPECT_TRUE(IsEnoughFreeSpace(true, 5ull << 32, 4ull << 32));
    // A tmp folder directly under the drive root may not be removed; it has to lie inside another
    // folder.
    EXPECT_FALSE(MayRemoveWorkFolder(u"C:\\tmp"));
    EXPECT_TRUE(MayRemoveWorkFolder(u"C:\\G\\tmp"));
}

} // namespace
