#pragma once
// The build description's receipt and what follows from it: archive form, check kind, step
// numbers and the extra applications' paths. No Windows calls.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "launcher/startup/run_mode.h"

// update.xml inside an update.rxml body is at most this large; a larger entry is refused
// before anything is allocated for it.
const uint32_t kMaxUpdateXmlSize = 16 * 1024 * 1024;

enum class ArchiveKind { Rar, Zip };
// "Rar!" at the start of a body of at least 4 bytes; everything else goes to the ZIP reader.
ArchiveKind DetectArchiveKind(const uint8_t* data, size_t size);
// The text of the entry "update.xml" of a RAR or ZIP body; false for a broken archive, a
// missing or oversized entry. tooLarge (when given) tells the last: the entry would unpack to
// more than kMaxUpdateXmlSize bytes.
bool ExtractUpdateXml(const uint8_t* data, size_t size, std::string& text,
                      bool* tooLarge = nullptr);

// A build description is saved only into a folder of at least 4 characters, and only when
// there is one.
bool MaySaveUpdateXml(const std::u16string& installFolder, const std::string& text);

enum class CheckKind { Fast, WaitForTask, AddPackages, Full };
struct CheckKindInput {
    RunMode mode = rmUnknown;
    bool fastSwitch = false;
    bool previousLoaded = false; // the saved update.xml was read and is not empty
    bool clientTaskPending = false;
};
CheckKind ChooseCheckKind(const CheckKindInput& input);

// May the checker delete unlisted files of the install folder? Never in an install (the user
// may have chosen a folder holding their own files); otherwise only with the client closed
// and a full silent-download mode.
bool CheckerMayDelete(RunMode mode, bool clientRunning, bool fullSilentMode);

// Pages of up to three extra applications.
int ExtAppPageCount(int appCount);

// Step numbers of the multi-page wizard. Keys of `pages` are step numbers of the page flow
// (1 terms, 2 folder, 3 download, 4 done, 8 icons, 9 assistant progress), values the numbers
// shown.
struct StepNumberInput {
    RunMode mode = rmUnknown;
    bool singlePageMode = false;
    bool skipIconsPage = false;
    bool guest = false;
    bool removedIcons = false;
    int extPageCount = 0;
};
struct StepNumbers {
    std::map<int, int> pages;
    int firstExtPage = 0;
    int progressStepNumber = 0;
    int lastStepNumber = 0;
    int totalSteps = 1;
};
StepNumbers ComputeStepNumbers(const StepNumberInput& input);

// An extra application's program path (EXEC) is run only when it is one relative path inside
// the install folder (the archive entries' rule: no "..", ":", leading separator or empty part).
bool IsAllowedExternalAppPath(const std::u16string& exec);
