#pragma once
// How a start decides what it does: run mode, page set, start arguments, operating-system
// update package and the small state-file rules. No Windows calls.
#include <cstdint>
#include <string>
#include <vector>

enum RunMode {
    rmUnknown = -1,
    rmInstall = 0,
    rmUpdate = 1,
    rmUninstaller = 2,
    rmDownload = 3,
    rmSetLongName = 4,
};

struct RunModeInput {
    int rc = 0;
    std::u16string ownFileName; // the running program's file name
    // The launcher's file name in an install folder, as the configuration names it.
    std::u16string launcherFileName = u"Launcher.exe";
    bool guestFileInProgramFolder = false; // guest.dat next to the program
    bool programFolderRegistered = false; // the program's folder is a registered installation
    bool guestFileInInstallFolder = false; // "/setlongname": guest.dat in the given folder
};

struct RunModeDecision {
    RunMode mode = rmUnknown;
    bool network = false;
    bool guest = false;
    std::string logText; // what follows "Launcher run mode: "
};

RunModeDecision DetectRunMode(const RunModeInput& input);

// Page set handed to the wizard: 1 update and set-long-name, 2 uninstaller, 0 otherwise.
int PageSetFor(RunMode mode);
const char* RunModeName(RunMode mode);

// "/setlongname": the folder between the first two double quotes; the rest from the third
// quote on (all of the argument without a third quote).
void SplitSetLongNameArgument(const std::u16string& argument, std::u16string& folder,
                              std::u16string& rest);

// "/download": the decimal number at the start of the argument (its leading digits); 0 when
// there is none or it does not fit a 32-bit window handle.
uintptr_t ParseClientWindowArgument(const std::u16string& argument);

// File name of the KB2999226 package for the Windows version, empty when none fits.
struct KbChoice {
    std::string fileName;
    bool server = false;
};
KbChoice ChooseKbPackage(int major, int minor, bool workstation, bool is64Bit);
// The package address: the configured base for workstations or servers followed by the name;
// empty when there is no package or no base.
std::string KbPackageUrl(const KbChoice& choice, const std::string& workstationBase,
                         const std::string& serverBase);

// The libraries whose presence shows the universal C runtime.
const std::vector<const char16_t*>& UcrtProbeLibraries();

// CIF.dat: exactly the 4 little-endian bytes of the configuration's CRC-32.
bool CifMatches(const std::string& content, uint32_t configCrc);
std::string CifContent(uint32_t configCrc);

// The parent key of regPath (for the debug switch): cut at the last backslash when one
// follows the first character.
std::u16string RegPathParent(const std::u16string& regPath);

// The application id: "AppID_%s_%d" of the full name and the signed CRC; the argument the
// game client takes is ` -appID "<id>"`.
std::u16string AppIdText(const std::u16string& fullName, uint32_t crc);
std::u16string AppIdArgument(const std::u16string& appId);

// The folder ClearVirtualStore removes: local application data + "\VirtualStore\" + the
// canonical install folder without its drive. Empty (nothing to remove) when the install
// folder is shorter than 4 characters, either part is missing, the install folder has no
// drive, or the rest is empty or holds a ".." component.
std::u16string VirtualStoreFolder(const std::u16string& localAppData,
                                  const std::u16string& canonicalInstallFolder);
