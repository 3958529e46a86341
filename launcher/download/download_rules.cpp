/*
 * Works only on the values passed in and keeps no state between calls. A queue entry's CRC and
 * size give its temporary path, ResumeFromDisk works out how many bytes of an earlier file count,
 * and NextByteRange takes such a count as the offset of the next request. ClassifyEntry sorts
 * finished entries and leaves the path check to PlainFileTarget, whose empty result means refusal.
 */
#include "launcher/download/download_rules.h"

#include <cstdio>
#include <map>

#include "update/actions/confined_path.h"

namespace {

// Copies byte by byte, which is right for ASCII only; the temporary names hold just digits, dots
// and the fixed launcher name.
std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

bool EndsWith(const std::string& text, const char* tail)
{
    const std::string end(tail);
    // The size test is strict, so a bare ".zip" does not match, and case counts, so "a.ZIP" does
    // not either.
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string BaseTempName(const TempNameInput& entry, const std::string& launcherVersion)
{
    char text[96];
    const long long size = static_cast<long long>(entry.size);
    if (entry.name == kNewLauncherEntryName) {
        // The version enters the path only after this check, so it can bring in nothing but digits
        // and dots.
        if (IsFourPartVersion(launcherVersion))
            return entry.name + "." + launcherVersion + "." + std::to_string(size);
        std::snprintf(text, sizeof text, "%s.%08X.%lld", kNewLauncherEntryName, entry.crc, size);
        return text;
    }
    std::snprintf(text, sizeof text, "%08X.%lld", entry.crc, size);
    return text;
}

} // namespace

bool IsFourPartVersion(const std::string& version)
{
    int parts = 0;
    size_t digits = 0;
    for (char c : version) {
        if (c >= '0' && c <= '9') {
            if (++digits > 5)
                return false;
        } else if (c == '.') {
            // An empty run ("1..2") and a fourth dot both end the check here.
            if (digits == 0 || ++parts > 3)
                return false;
            digits = 0;
        } else {
            return false;
        }
    }
    // "1.2.3." has its three dots but no digit after the last one, so it fails on digits.
    return parts == 3 && digits > 0;
}

std::vector<std::u16string> AssignTempNames(const std::u16string& installFolder,
                                            const std::vector<TempNameInput>& entries,
                                            const std::string& launcherVersion)
{
    std::vector<std::u16string> names;
    std::map<std::string, int> seen;
    for (const TempNameInput& entry : entries) {
        std::string name = BaseTempName(entry, launcherVersion);
        // Counts each base name: two entries with CRC 0xABCD and size 10 become "0000ABCD.10" and
        // "0000ABCD.10.2". The suffix follows the queue order, so reordering such entries would
        // swap their files.
        const int count = ++seen[name];
        if (count > 1)
            name += "." + std::to_string(count);
        names.push_back(installFolder + u"\\tmp\\" + Widen(name));
    }
    return names;
}

bool IsExpectedContent(int64_t expectedSize, uint32_t expectedCrc, int64_t size, uint32_t crc)
{
    return size == expectedSize && (crc == expectedCrc || size == 0);
}

ResumeResult ResumeFromDisk(int64_t expectedSize, uint32_t expectedCrc, int64_t onDiskSize,
                            uint32_t onDiskCrc)
{
    ResumeResult result;
    if (expectedSize < 0)
        expectedSize = 0;
    result.received = onDiskSize < 0 ? 0 : onDiskSize;
    // With 100 bytes expected, 120 on disk or 100 with another CRC are discarded, while 40 are
    // kept with 60 remaining. The CRC of a partial file is not compared, as it can't match yet.
    if (result.received > expectedSize ||
        (result.received == expectedSize &&
         !IsExpectedContent(expectedSize, expectedCrc, onDiskSize, onDiskCrc))) {
        result.discard = true;
        result.received = 0;
    }
    result.remaining = expectedSize - result.received;
    return result;
}

bool NextByteRange(int64_t size, int64_t received, uint32_t maxPart, ByteRange& range)
{
    // The offset is sent as a 32-bit signed value, so one beyond INT32_MAX ends the requests for
    // this file.
    if (received < 0 || received >= size || received > INT32_MAX || maxPart == 0)
        return false;
    int64_t length = size - received;
    if (length > static_cast<int64_t>(maxPart))
        length = maxPart;
    // maxPart is unsigned and may exceed INT32_MAX, so the length is cut again before the cast.
    if (length > INT32_MAX)
        length = INT32_MAX;
    range.begin = static_cast<int32_t>(received);
    range.length = static_cast<int32_t>(length);
    return true;
}

EntryKind ClassifyEntry(const std::string& name)
{
    if (name == kNewLauncherEntryName)
        return EntryKind::kLauncher;
    // Comes before the endings, so an archive whose name is not confined is refused rather than
    // unpacked.
    if (PlainFileTarget(name).empty())
        return EntryKind::kRefused;
    if (EndsWith(name, ".pkg") || EndsWith(name, ".zip") || EndsWith(name, ".rar"))
        return EntryKind::kPackage;
    return EntryKind::kPlainFile;
}

std::u16string PlainFileTarget(const std::string& name)
{
    std::u16string wide;
    if (!Utf8ToUtf16Strict(name, wide))
        return std::u16string();
    // Separators are unified before the check, so it judges the very path that is returned.
    for (char16_t& c : wide) {
        if (c == u'/')
            c = u'\\';
    }
    if (!IsConfinedRelativePath(wide, false))
        return std::u16string();
    return wide;
}

ProgressView ComputeDownloadProgress(const ProgressInput& input)
{
    ProgressView view;
    view.totalKb = static_cast<double>(input.totalBytes) / 1024;
    view.receivedKb = static_cast<double>(input.receivedBytes) / 1024;
    // An unknown total takes the received amount, which makes the two equal and skips the download
    // branch below unless this is a launcher update.
    if (view.totalKb == 0)
        view.totalKb = view.receivedKb;
    if (view.receivedKb < view.totalKb || input.launcherUpdate) {
        view.percent = view.totalKb == 0 ? 100 : view.receivedKb * 100 / view.totalKb;
    } else {
        view.unpackPhase = true;
        view.percent = 100;
        // Both sides are whole kilobytes: 3 MB of 12 MB gives 3072 * 100 / 12288 = 25. A base
        // under 1024 bytes becomes 0 and leaves the percentage at 100.
        const int64_t base = input.unpackTotal >> 10;
        if (base > 0)
            view.percent = static_cast<double>(input.unpackedBytes >> 10) * 100 / base;
    }
    if (view.percent < 0)
        view.percent = 0;
    if (view.percent > 100)
        view.percent = 100;
    return view;
}

bool IsEnoughFreeSpace(bool known, uint64_t freeBytes, uint64_t neededBytes)
{
    // Unknown free space counts as too little.
    return known && freeBytes >= neededBytes;
}

bool MayRemoveWorkFolder(const std::u16string& path)
{
    // "C:\tmp" has 6 characters and is kept; "C:\a\tmp" has 8 and passes.
    return path.size() > 7;
}
