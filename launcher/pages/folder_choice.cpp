#include "launcher/pages/folder_choice.h"

#include "foundation/path_rules.h"

namespace {

bool IsDriveLetter(char16_t c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool IsDriveOnly(const std::u16string& path)
{
    return path.size() == 2 && IsDriveLetter(path[0]) && path[1] == u':';
}

// "C:\..." names one folder whatever the current folder is; "Games", "C:Games" and "\Games"
// do not.
bool StartsWithDriveRoot(const std::u16string& path)
{
    return path.size() >= 3 && IsDriveOnly(path.substr(0, 2)) && path[2] == u'\\';
}

bool IsNetworkPath(const std::u16string& path)
{
    return path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\';
}

// "\\server\share..." has a server and a share name.
bool HasServerAndShare(const std::u16string& path)
{
    size_t slash = path.find(u'\\', 2);
    return slash != std::u16string::npos && slash > 2 && slash + 1 < path.size();
}

const size_t kShortestUsableFolder = 4;

} // namespace

bool NormalizeTypedFolder(std::u16string& folder)
{
    NormalizeFolderPath(folder);
    if (IsNetworkPath(folder)) {
        RemoveTrailingBackslash(folder);
        if (!HasServerAndShare(folder)) {
            folder.clear();
            return false;
        }
        return true;
    }
    if (folder.size() == 3 && StartsWithDriveRoot(folder))
        return true;
    if (IsDriveOnly(folder)) {
        folder.push_back(u'\\');
        return true;
    }
    RemoveTrailingBackslash(folder);
    if (!StartsWithDriveRoot(folder)) {
        folder.clear();
        return false;
    }
    return true;
}

std::u16string EditTextForSelection(const std::u16string& selected, const std::u16string& initial,
                                    const std::u16string& productFolder)
{
    std::u16string text = selected;
    RemoveTrailingBackslash(text);
    if (!text.empty() && !productFolder.empty() && selected != initial)
        text += u"\\" + productFolder;
    return text;
}

bool ChooseDefaultInstallFolder(const DefaultFolderInput& input, std::u16string& folder)
{
    if (input.runMode != rmInstall) {
        folder = input.moduleDirectory;
        return true;
    }
    if (input.registeredFirst.size() >= kShortestUsableFolder) {
        folder = input.registeredFirst;
        return true;
    }
    if (input.machineFirst.size() >= kShortestUsableFolder) {
        folder = input.machineFirst;
        return true;
    }
    if (input.programFiles.empty())
        return false;
    std::u16string base = input.programFiles;
    RemoveTrailingBackslash(base);
    folder = base + u"\\" + input.fullName;
    return true;
}
