// The uninstall entry of one installation (HKLM\...\Uninstall\"<full name> <slot>"): the values
// the system's program list shows and the two that tie the entry to its installation, all
// REG_SZ. Every value is written and read by the names below.
#pragma once

#include <windows.h>

#include <string>

extern const wchar_t kDisplayNameValue[];
extern const wchar_t kUninstallStringValue[];
extern const wchar_t kDisplayIconValue[];
extern const wchar_t kInstallLocationValue[];
// Where the folder really was at install: its final path, with every link above it resolved.
extern const wchar_t kInstallFinalPathValue[];
extern const wchar_t kHelpLinkValue[];
extern const wchar_t kUrlInfoAboutValue[];
extern const wchar_t kUrlUpdateInfoValue[];
// The product key whose install-folder list names the folder: only that key's list can.
extern const wchar_t kProductKeyValue[];

struct UninstallEntry {
    std::wstring displayName;
    std::wstring uninstallString;
    std::wstring displayIcon;
    std::wstring installLocation;
    std::wstring installFinalPath;
    std::wstring helpLink;
    std::wstring urlInfoAbout;
    std::wstring urlUpdateInfo;
    std::wstring productKey;
};

// Writes every value of the entry into the open key, in the order above.
bool WriteUninstallEntry(HKEY key, const UninstallEntry& entry);

// Writes the two values that tie the entry at keyPath (under HKEY_LOCAL_MACHINE, opened itself,
// never through a registry link) to its installation.
bool WriteEntryTies(const std::wstring& keyPath, const std::wstring& productKey,
                    const std::wstring& finalPath);
