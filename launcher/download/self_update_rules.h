#pragma once
// Decisions of the self-update: which copy is running, the command lines of the copies, the
// query of the new launcher's address and the check of a new launcher image.
#include <cstdint>
#include <string>

extern const char16_t kTmpLauncherFileName[]; // "Launcher.tmp.exe"

// The file name of the running program (after the last "\") equals name, ignoring case.
bool IsRunningAs(const std::u16string& modulePath, const std::u16string& name);

// "\"<folder>\<file>\"" [" /fast"] " /restart" [" /auto"]: the temporary copy's start.
std::u16string RestartCommandLine(const std::u16string& folder, const std::u16string& file,
                                  bool fast, bool automatic);
// "\"<target>\"" [" /fast"]: the replaced launcher's start by the temporary copy.
std::u16string ReplacedLauncherCommandLine(const std::u16string& target, bool fast);
// A program path that can stand between double quotes in a command line (no quote, no
// control character, no trailing "\").
bool IsQuotablePath(const std::u16string& path);

// The distribution values added to the new launcher's address, each only when not empty.
struct LauncherQueryValues {
    std::string language; // LANG
    std::string affiliate; // CAMPAIGNID
    std::string referrer; // REFERRED_BY
    std::string promoCode; // PROMOCODE
};
// "name=value" pairs joined by "&", values percent-encoded; empty when all are empty.
std::string LauncherQuery(const LauncherQueryValues& values);

// The new launcher image against the build description: always its size; its image CRC only
// where the description gives a launcherCRC (servers that publish none can still hand out a new
// launcher; where the running launcher is signed, the signer check before the start still
// applies). A given launcherCRC is always checked, also when the description's modification
// changed: a different image is refused then too.
enum class LauncherImageCheck { kGood, kGoodBySize, kWrongSize, kWrongCrc, kUnreadable };
LauncherImageCheck CheckLauncherImage(bool readable, int64_t size, uint32_t imageCrc,
                                      int64_t expectedSize, bool hasExpectedCrc,
                                      uint32_t expectedCrc);
// kGood and kGoodBySize: the image may be used.
bool IsUsableLauncherImage(LauncherImageCheck check);
const char* LauncherImageCheckText(LauncherImageCheck check);

// Copy attempts of the temporary copy over "Launcher.exe": 101 in all, 250 ms apart.
const int kReplaceCopyAttempts = 101;
const unsigned kReplaceCopyWaitMs = 250;
