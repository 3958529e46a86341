#pragma once
// The launcher configuration (config.xml of the theme archive) read into plain values. No
// Windows calls: the controller converts texts and opens registry keys around these readers.
#include <cstdint>
#include <string>
#include <vector>

#include "update/actions/migration_entry.h"

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
} // namespace tinyxml2

// What the first half of the configuration load needs: the keys read before the log exists.
struct ConfigBasics {
    std::string regPath;
    bool logLauncher = false;
    bool logHttp = false;
    bool multiRun = false;
};

// The root's first `common` element and its regPath text are required; false without them.
bool ReadConfigBasics(const tinyxml2::XMLDocument& config, ConfigBasics& out);

// The theme folder inside the theme archive: the theme named `chosenName` when one has that
// name, else the first theme with a path. False when no theme has a path.
bool ChooseThemePath(const tinyxml2::XMLDocument& config, const std::string& chosenName,
                     std::string& path);

// Everything CLogic::init takes from the configuration.
struct LaunchSettings {
    std::string windowClass; // ANSI text
    std::string shortName;
    std::string fullName; // ANSI text
    std::string iconName;
    std::string licensePath = "/client/license";
    std::string process;
    std::string clientCommand; // process, then a blank and ProcessArgs when given
    bool skipIconsPage = false;
    bool automatic = false;
    std::string promoUrl; // only when automatic mode came from the configuration
    bool silentDownload = true;
    bool progressFromZero = false;
    bool iconDesktop = true;
    bool iconStartMenu = false;
    bool iconPrograms = true;
    bool iconProgramsFolder = false;
    std::string updateUrl; // "urlUpdate/text()", used only without an UPDATE_PATH value
    std::string cudKey; // 32 hexadecimal digits; the built-in default when absent or malformed
    // Where the operating-system update packages are fetched: the package's file name is
    // appended to the base of its edition ("kbUrlWorkstation", "kbUrlServer").
    std::string kbWorkstationBase;
    std::string kbServerBase;
};

// Reads the keys in the order of the start-up, throwing (const char*) the first missing
// required key's text. `automaticFromCommandLine` ("/auto") keeps the automaticInstallMode
// element unread. The desktop rule: not automatic and Windows 6.2 or later (major >= 6 and
// minor >= 2) switches the desktop shortcut off.
LaunchSettings ReadLaunchSettings(const tinyxml2::XMLDocument& config,
                                  bool automaticFromCommandLine, int osMajor, int osMinor);

// The name of the product's shortcuts and uninstall entry: the icon name, or the full name when
// the icon name is empty; both are UTF-8 as the configuration holds them.
std::u16string IconNameText(const std::string& iconName, const std::string& fullName);

// Options of the skin description; throws "theme: config/common" without its `common`.
struct SkinOptions {
    bool backNextArrowsInText = true;
    bool pageNumeration = true;
    bool singlePageMode = false;
};
SkinOptions ReadSkinOptions(const tinyxml2::XMLDocument& skin);

// "common/migrations": entries without short name, full name or registry path are dropped.
std::vector<MigrationEntry> ReadMigrations(const tinyxml2::XMLDocument& config);

// "common/taskbarCaption/text()"; false when absent.
bool ReadTaskbarCaption(const tinyxml2::XMLDocument& config, std::string& caption);

// File name of the launcher copy in the install folder: "common/shortcut/@file" with ".exe"
// appended when it holds none; "Launcher.exe" when absent or empty.
std::string LauncherCopyFileName(const tinyxml2::XMLDocument& config);

// The root's first ClientUpdateData element, or null.
const tinyxml2::XMLElement* FindClientUpdateData(const tinyxml2::XMLDocument& config);

// True for exactly 32 hexadecimal digits.
bool IsCudKeyText(const std::string& text);
