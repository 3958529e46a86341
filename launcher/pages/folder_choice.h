#pragma once

// Install folder choice: the default folder, the text of the folder dialog's edit box and the
// normalisation of what the user chose.
#include <string>

#include "launcher/startup/run_mode.h"

// Normalises a folder the user chose or typed: double quotes go, "/" becomes "\", runs of "\"
// collapse (a leading "\\" of a network path stays), one trailing "\" goes except from a drive
// root ("C:\" stays, a bare "C:" becomes "C:\"). False when nothing usable is left: an empty
// text, a network path without a share ("\\", "\\server"), or a relative folder ("Games",
// "C:Games", "\Games"), which would depend on the launcher's current folder.
bool NormalizeTypedFolder(std::u16string& folder);

// The edit box text for a folder selected in the dialog: the folder without one trailing "\",
// followed by "\" and the product's folder name, unless it is the folder the dialog opened
// with (compared exactly) or either part is empty.
std::u16string EditTextForSelection(const std::u16string& selected, const std::u16string& initial,
                                    const std::u16string& productFolder);

struct DefaultFolderInput {
    RunMode runMode = rmUnknown;
    std::u16string registeredFirst; // first folder of the controller's install-folder list
    std::u16string machineFirst; // first folder of the list opened on HKEY_LOCAL_MACHINE
    std::u16string programFiles; // empty when it could not be found
    std::u16string moduleDirectory; // the launcher's own folder
    std::u16string fullName; // the product's folder name
};

// The folder used when none has been decided. False when none can be determined.
bool ChooseDefaultInstallFolder(const DefaultFolderInput& input, std::u16string& folder);

// The folder the wizard shows: the typed folder when there is one, else the install folder.
inline const std::u16string& DisplayedFolder(const std::u16string& installFolder,
                                             const std::u16string& typedFolder)
{
    return typedFolder.empty() ? installFolder : typedFolder;
}
