/*
 * Turns a received archive body into the text of update.xml and makes the decisions that follow
 * from it. ExtractUpdateXml picks a reader by the body's first bytes, and both readers fill the
 * text only after the entry has unpacked within the limit. The remaining functions keep no state:
 * CLogic passes its fields in as plain values and acts on the answer.
 */
#include "launcher/build_info/build_info.h"

#include <cstring>
#include <memory>
#include <vector>

#include "update/archive/rar_reader.h"
#include "update/archive/simple_mem_read_stream.h"
#include "update/archive/zip_file.h"
#include "update/actions/confined_path.h"

namespace {

bool ExtractFromRar(const uint8_t* data, size_t size, std::string& text, bool& tooLarge)
{
    RarReader reader;
    // Set before the search, because FindFile unpacks the entry it returns.
    reader.SetMaxEntrySize(kMaxUpdateXmlSize);
    if (!reader.Open(std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size))))
        return false;
    CBuffer* entry = reader.FindFile("update.xml");
    if (!entry) {
        // The search stops at the entry it could not unpack.
        tooLarge = reader.CurrentName() == "update.xml" && reader.CurrentSize() > kMaxUpdateXmlSize;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(entry->Data()), entry->Size());
    return true;
}

bool ExtractFromZip(const uint8_t* data, size_t size, std::string& text, bool& tooLarge)
{
    CZipFile zip;
    if (static_cast<int32_t>(zip.Open(
            std::make_unique<CSimpleMemReadStream>(data, static_cast<int32_t>(size)))) < 0 ||
        zip.GetEntryCount() < 1)
        return false;
    int index = -1;
    if (zip.Find("update.xml", &index) != 0 || index < 0)
        return false;
    int64_t entrySize = zip.GetEntrySize(index);
    // The entry's stated size is judged before the buffer exists: 16777216 bytes pass, 16777217 do
    // not.
    tooLarge = entrySize > kMaxUpdateXmlSize;
    if (entrySize < 0 || tooLarge)
        return false;
    // The extra byte gives an empty entry a valid buffer too; it is not copied into the text.
    std::vector<char> buffer(static_cast<size_t>(entrySize) + 1);
    if (static_cast<int32_t>(zip.Extract(index, buffer.data())) < 0)
        return false;
    text.assign(buffer.data(), static_cast<size_t>(entrySize));
    return true;
}

} // namespace

ArchiveKind DetectArchiveKind(const uint8_t* data, size_t size)
{
    return size >= 4 && data && std::memcmp(data, "Rar!", 4) == 0 ? ArchiveKind::Rar
                                                                  : ArchiveKind::Zip;
}

bool ExtractUpdateXml(const uint8_t* data, size_t size, std::string& text, bool* tooLarge)
{
    bool over = false;
    bool extracted = false;
    // Both readers take the size as int32_t, so a larger body is refused before the cast could
    // change its value.
    if (size > INT32_MAX)
        extracted = false;
    else if (DetectArchiveKind(data, size) == ArchiveKind::Rar)
        extracted = ExtractFromRar(data, size, text, over);
    else
        extracted = ExtractFromZip(data, size, text, over);
    if (tooLarge)
        *tooLarge = !extracted && over;
    return extracted;
}

bool MaySaveUpdateXml(const std::u16string& installFolder, const std::string& text)
{
    return installFolder.size() >= 4 && !text.empty();
}

CheckKind ChooseCheckKind(const CheckKindInput& in)
{
    // The fast switch alone is not enough: without a loaded saved description the choice falls
    // through to Full.
    if (in.mode != rmDownload && in.fastSwitch && in.previousLoaded)
        return CheckKind::Fast;
    if (in.mode == rmDownload)
        return in.clientTaskPending ? CheckKind::AddPackages : CheckKind::WaitForTask;
    return CheckKind::Full;
}

bool CheckerMayDelete(RunMode mode, bool clientRunning, bool fullSilentMode)
{
    return mode != rmInstall && !clientRunning && fullSilentMode;
}

int ExtAppPageCount(int appCount)
{
    // Rounds up to whole pages: 3 applications give 1 page, 4 give (4 - 1) / 3 + 1 = 2.
    return appCount <= 0 ? 0 : (appCount - 1) / 3 + 1;
}

// n is the next free number. An install with the icons page, 2 extra pages and no guest gives
// icons 3, extra pages from 4, assistant 6, progress 7, download 8, done 9 of 9. Single-page and
// other modes keep the defaults.
StepNumbers ComputeStepNumbers(const StepNumberInput& in)
{
    StepNumbers s;
    if (in.singlePageMode)
        return s;
    if (in.mode == rmInstall) {
        s.pages[1] = 1;
        s.pages[2] = 2;
        int n = 3;
        if (!in.skipIconsPage) {
            s.pages[8] = 3;
            n = 4;
        }
        s.firstExtPage = n;
        n += in.extPageCount;
        if (!in.guest) {
            s.pages[9] = n;
            n += 1;
        }
        s.progressStepNumber = n;
        s.pages[3] = n + 1;
        s.pages[4] = n + 2;
        s.totalSteps = n + 2;
    } else if (in.mode == rmUpdate) {
        s.firstExtPage = 1;
        int n = in.extPageCount + 1;
        if (!in.guest && in.removedIcons) {
            s.pages[9] = n;
            n += 1;
        }
        s.progressStepNumber = n;
        s.pages[3] = n + 1;
        s.lastStepNumber = n + 2;
        s.totalSteps = n + 2;
    }
    return s;
}

bool IsAllowedExternalAppPath(const std::u16string& exec)
{
    return IsConfinedRelativePath(exec, false);
}
