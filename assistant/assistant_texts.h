// Names, paths and registry texts the assistant builds or cuts out of the launcher's fields.
#pragma once

#include "foundation/utf_text.h"

#include <array>
#include <cstdint>
#include <string>

std::u16string Ascii16(const char* text);
std::u16string Number16(int64_t value);

// ASCII letters folded to lower case; other characters unchanged.
std::u16string FoldAscii(const std::u16string& text);
bool EqualsIgnoreCase(const std::u16string& a, const std::u16string& b);

// Text after the last "\", empty when there is none or it is the first character.
std::u16string FileNamePart(const std::u16string& path);
// Text before the last "\", empty when there is none or it is the first character.
std::u16string DirectoryPart(const std::u16string& path);

// "<module path>.log".
std::u16string AssistantLogPath(const std::u16string& modulePath);
// The window handle from the argument: its leading decimal digits (an optional minus, as the
// launcher formats the handle with %d); anything else, or a value outside 32 bits, gives 0.
int64_t ParseWindowArgument(const std::u16string& argument);

// Uninstall entry of one installation slot.
std::u16string UninstallKeyName(const std::u16string& fullName, int slot);
std::u16string UninstallKeyPath(const std::u16string& keyName);
std::u16string UninstallDisplayName(const std::u16string& fullName, int slot);
std::u16string UninstallString(const std::u16string& launcherPath,
                               const std::u16string& desktopLink);
std::u16string DisplayIconValue(const std::u16string& launcherPath);
// The desktop shortcut path: the text between the third and fourth double quote.
bool CutDesktopLinkPath(const std::u16string& uninstallString, std::u16string& link);

// The five quoted values of the rename argument: new folder, old short name, old long name,
// old registry path, old icon name. A value whose quotes are missing is empty.
std::array<std::u16string, 5> ParseRenameValues(const std::u16string& argument);
