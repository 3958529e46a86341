// The launcher's own state files in the install folder, in one table: every place that names one
// takes its name from here, and the cleanup of files a build does not list keeps all of them, so
// a state file added here can be neither misspelt nor forgotten there.
#pragma once
#include <string>

enum class StateFile {
    kClientUpdateData, // "CUD.dat": the server lists, enciphered
    kConfigurationCrc, // "CIF.dat": CRC-32 of the configuration CUD.dat belongs to
    kChanges, // "changes.dat": the build actions already applied
    kAddedPackages, // "addpkg.dat": optional packages the game client asked for
    kAppList, // "applist.dat": the extra applications installed
    kGuest, // "guest.dat": a portable folder
    kBuildDescription, // "update.xml": the build the folder holds whole
    kSilentDownload, // "silent.dat": a download made in the tray waits to be applied
    kCrcList, // "crc.txt": written by the "/crc" run
    kCount,
};

// The file's name as the launcher writes it ("CUD.dat").
const char16_t* StateFileName(StateFile file);

// A path relative to the install folder, in lower case ("cud.dat"), that names a state file. Only
// the top folder holds them: "data\\cud.dat" is not one.
bool IsStateFileName(const std::u16string& lowerRelative);
