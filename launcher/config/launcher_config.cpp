/*
 * Reads plain values out of parsed XML documents, mostly through path expressions resolved below a
 * start element. An optional key that is absent leaves the value already in its target, so
 * defaults are set before the read. A missing required key ends the read: the launch and skin
 * readers throw a text, while the basics reader returns false. The functions share no state, so
 * each result depends on the arguments alone.
 */
#include "launcher/config/launcher_config.h"

#include <tinyxml2.h>

#include <cstring>

#include "foundation/utf_text.h"
#include "foundation/xml_query.h"
#include "update/data/url_selector.h"

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

const XMLElement* Common(const XMLDocument& config)
{
    const XMLElement* root = config.RootElement();
    return root ? root->FirstChildElement("common") : nullptr;
}

// Writes out when the text is found and leaves it untouched otherwise. Callers rely on this to
// keep defaults such as the license path.
bool ReadText(const XMLElement* start, const char* path, std::string& out)
{
    const char* text = XmlFindPathText(start, path);
    if (!text)
        return false;
    out = text;
    return true;
}

// Throws the pointer itself, so a handler has to catch const char*. The callers pass string
// literals, which stay valid while the stack unwinds.
std::string RequiredText(const XMLElement* start, const char* path, const char* error)
{
    std::string text;
    if (!ReadText(start, path, text))
        throw error;
    return text;
}

// A boolean attribute at path; a missing or malformed value keeps `value`.
void ReadBool(const XMLElement* start, const char* path, bool& value)
{
    const char* text = XmlFindPathAttribute(start, path);
    if (text)
        XmlTextToBool(text, -1, value);
}

} // namespace

bool ReadConfigBasics(const XMLDocument& config, ConfigBasics& out)
{
    const XMLElement* common = Common(config);
    if (!common)
        return false;
    std::string regPath;
    if (!ReadText(common, "regPath/text()", regPath) || regPath.empty())
        return false;
    // The reset comes after both required checks, so a failed call leaves out as it was. It also
    // clears flags left from an earlier read, since ReadBool keeps old values for absent
    // attributes.
    out = ConfigBasics();
    out.regPath = regPath;
    ReadBool(common, "log/logLauncher/@enable", out.logLauncher);
    ReadBool(common, "log/logHTTP/@enable", out.logHttp);
    ReadBool(common, "multiRun/@value", out.multiRun);
    return true;
}

bool ChooseThemePath(const XMLDocument& config, const std::string& chosenName, std::string& path)
{
    const XMLElement* root = config.RootElement();
    const XMLElement* themes = root ? root->FirstChildElement("themes") : nullptr;
    const XMLElement* theme = themes ? themes->FirstChildElement("theme") : nullptr;
    bool taken = false;
    // The first path found serves as the fallback and a matching name replaces it and ends the
    // search. With theme a at "x", theme b at "y" and "b" chosen, path is first "x" and then "y".
    // A theme without a name counts as having an empty one.
    for (; theme; theme = theme->NextSiblingElement()) {
        const char* name = theme->Attribute("name");
        bool match = (name ? std::string(name) : std::string()) == chosenName;
        const char* themePath = theme->Attribute("path");
        if (themePath && (!taken || match)) {
            path = themePath;
            taken = true;
        }
        if (match)
            break;
    }
    return taken;
}

LaunchSettings ReadLaunchSettings(const XMLDocument& config, bool automaticFromCommandLine,
                                  int osMajor, int osMinor)
{
    const XMLElement* root = config.RootElement();
    const XMLElement* common = Common(config);
    LaunchSettings s;
    s.windowClass =
        RequiredText(root, "launch/WindowClassName/text()", "Unable to load window class name");
    s.shortName = RequiredText(common, "shortName/text()", "Unable to load short clone name");
    s.fullName = RequiredText(common, "fullName/text()", "Unable to load full clone name");
    ReadText(common, "iconName/text()", s.iconName);
    ReadText(common, "urlLicense/text()", s.licensePath);
    const XMLElement* launch = root ? root->FirstChildElement("launch") : nullptr;
    if (!launch)
        throw "config/launch";
    if (!ReadText(launch, "Process/text()", s.process) || s.process.empty())
        throw "Unable load client file name";

    std::string arguments;
    // With process "game.exe" and arguments "-w" the command is "game.exe -w"; without arguments
    // no trailing blank is added.
    s.clientCommand = s.process;
    if (ReadText(launch, "ProcessArgs/text()", arguments) && !arguments.empty())
        s.clientCommand += " " + arguments;

    ReadBool(common, "skipIconsPage/@value", s.skipIconsPage);
    // The automatic flag has to be settled here, because the shortcut defaults further down are
    // derived from it.
    if (automaticFromCommandLine) {
        s.automatic = true;
    } else {
        ReadBool(common, "automaticInstallMode/@enable", s.automatic);
        if (s.automatic)
            ReadText(common, "automaticInstallMode/promoURL/text()", s.promoUrl);
    }

    ReadBool(common, "silentDownload/@value", s.silentDownload);
    ReadBool(common, "progressFromZero/@value", s.progressFromZero);
    ReadBool(common, "iconCreateDesctop/@value", s.iconDesktop);
    // Applied after the configured value is read, so the rule overrides the configuration. Windows
    // 6.1 keeps the configured value, and so does automatic mode on 6.2.
    if (!s.automatic && osMajor >= 6 && osMinor >= 2)
        s.iconDesktop = false;
    // Here the order is reversed: automatic mode supplies the default and a configured value
    // replaces it. The programs folder below follows the same pattern.
    s.iconStartMenu = s.automatic;
    ReadBool(common, "iconCreateStartMenu/@value", s.iconStartMenu);
    ReadBool(common, "iconCreatePrograms/@value", s.iconPrograms);
    s.iconProgramsFolder = s.automatic;
    ReadBool(common, "iconCreateProgramsFolder/@value", s.iconProgramsFolder);
    ReadText(common, "urlUpdate/text()", s.updateUrl);

    ReadText(common, "kbUrlWorkstation/text()", s.kbWorkstationBase);
    ReadText(common, "kbUrlServer/text()", s.kbServerBase);
    std::string key;
    // ReadText fills key before IsCudKeyText looks at it, so the two tests cannot be swapped. A
    // valid key keeps its letter case.
    s.cudKey =
        ReadText(common, "cudKey/text()", key) && IsCudKeyText(key) ? key : kDefaultCudKeyText;
    return s;
}

std::u16string IconNameText(const std::string& iconName, const std::string& fullName)
{
    return Utf8ToUtf16(iconName.empty() ? fullName : iconName);
}

SkinOptions ReadSkinOptions(const XMLDocument& skin)
{
    const XMLElement* root = skin.RootElement();
    const XMLElement* common = root ? root->FirstChildElement("common") : nullptr;
    // Without the element the skin is rejected; with it, a missing option keeps its default from
    // SkinOptions.
    if (!common)
        throw "theme: config/common";
    SkinOptions options;
    ReadBool(common, "backNextArrowsInText/@value", options.backNextArrowsInText);
    ReadBool(common, "pageNumeration/@value", options.pageNumeration);
    ReadBool(common, "singlePageMode/@value", options.singlePageMode);
    return options;
}

std::vector<MigrationEntry> ReadMigrations(const XMLDocument& config)
{
    std::vector<MigrationEntry> list;
    const XMLElement* root = config.RootElement();
    int kind = 0;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const XMLElement* migrations =
        root ? XmlFindByPath(root, "common/migrations", kind, segStart, segEnd) : nullptr;
    // The search must end on an element with the path fully used up, which is when segEnd points
    // at the terminating zero. segEnd is still null when there is no root, so the null test on
    // migrations has to come first.
    if (!migrations || kind != xpkElement || *segEnd != '\0')
        return list;
    for (const XMLElement* item = migrations->FirstChildElement("migration"); item;
         item = item->NextSiblingElement()) {
        // A fresh entry per turn matters: ReadText leaves missing texts alone, so a reused one
        // would carry over values from the element before it.
        MigrationEntry entry;
        ReadText(item, "shortName/text()", entry.shortName);
        ReadText(item, "fullName/text()", entry.fullName);
        ReadText(item, "regPath/text()", entry.regPath);
        ReadText(item, "iconName/text()", entry.iconName);
        // The icon name may be empty, as it is not among the required texts.
        if (!entry.shortName.empty() && !entry.fullName.empty() && !entry.regPath.empty())
            list.push_back(entry);
    }
    return list;
}

bool ReadTaskbarCaption(const XMLDocument& config, std::string& caption)
{
    return ReadText(config.RootElement(), "common/taskbarCaption/text()", caption);
}

std::string LauncherCopyFileName(const XMLDocument& config)
{
    const char* value = XmlFindPathAttribute(config.RootElement(), "common/shortcut/@file");
    std::string name = value ? value : "";
    if (name.empty())
        return "Launcher.exe";
    // "Play" becomes "Play.exe", while "Play.exe" is kept.
    if (name.find(".exe") == std::string::npos)
        name += ".exe";
    return name;
}

const XMLElement* FindClientUpdateData(const XMLDocument& config)
{
    const XMLElement* root = config.RootElement();
    return root ? root->FirstChildElement("ClientUpdateData") : nullptr;
}

bool IsCudKeyText(const std::string& text)
{
    if (text.size() != 32)
        return false;
    for (char c : text) {
        // Direct range comparisons accept both letter cases and do not depend on the locale.
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}
