/*
 * Feeds small XML texts to the configuration readers and checks the values, defaults and errors
 * that come out. The readers are independent of each other and walk the same parsed document, so
 * one test can call several of them in a row. They report trouble in two ways: some return false,
 * while the launch settings and the skin options throw a plain C string, which the tests compare
 * word for word. Most variants are made by cutting or inserting text in the minimal configuration,
 * and the last test reads the sample configuration from the source tree instead.
 */
#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <fstream>
#include <sstream>
#include <string>

#include "launcher/config/launcher_config.h"
#include "update/data/url_selector.h"

namespace {

// Every key the controller reads, with values that differ from the defaults.
const char kFullConfig[] = R"(<?xml version="1.0" encoding="utf-8"?>
<config>
  <launch>
    <WindowClassName>GameWindowClass</WindowClassName>
    <Process>bin\game.exe</Process>
    <ProcessArgs>-window -fast</ProcessArgs>
  </launch>
  <common>
    <regPath>SOFTWARE\Publisher\Game</regPath>
    <log><logLauncher enable="1"/><logHTTP enable="true"/></log>
    <multiRun value="tr"/>
    <shortName>game</shortName>
    <fullName>The Game</fullName>
    <iconName>Play The Game</iconName>
    <urlLicense>/terms/license.xml</urlLicense>
    <skipIconsPage value="1"/>
    <automaticInstallMode enable="1"><promoURL>https://example.invalid/promo</promoURL></automaticInstallMode>
    <silentDownload value="0"/>
    <progressFromZero value="1"/>
    <iconCreateDesctop value="1"/>
    <iconCreateStartMenu value="0"/>
    <iconCreatePrograms value="0"/>
    <iconCreateProgramsFolder value="0"/>
    <urlUpdate>http://127.0.0.1/client/</urlUpdate>
    <cudKey>00112233445566778899AABBCCDDEEFF</cudKey>
    <kbUrlWorkstation>https://dl.example.invalid/w/</kbUrlWorkstation>
    <kbUrlServer>https://dl.example.invalid/s/</kbUrlServer>
    <taskbarCaption>Game Setup</taskbarCaption>
    <shortcut file="GameLauncher"/>
    <uninstall HelpLink="https://h/" URLInfoAbout="https://a/" URLUpdateInfo="https://u/"/>
    <migrations>
      <migration><shortName>old</shortName><fullName>Old Game</fullName><regPath>SOFTWARE\Old</regPath><iconName>Old</iconName></migration>
      <migration><shortName>broken</shortName><fullName>No Path</fullName></migration>
      <other><shortName>o2</shortName><fullName>Other</fullName><regPath>SOFTWARE\O2</regPath></other>
    </migrations>
    <languages><enable lang="en" file="en.xml" long="English" locale="1033" id="0" icon="en.png"/></languages>
  </common>
  <themes><theme name="dark" path="themes\dark"/><theme name="light" path="themes\light"/></themes>
  <ClientUpdateData><Face id="game"/></ClientUpdateData>
</config>)";

// Only what is required.
const char kMinimalConfig[] = R"(<c>
  <launch><WindowClassName>W</WindowClassName><Process>g.exe</Process></launch>
  <common><regPath>SOFTWARE\G</regPath><shortName>g</shortName><fullName>G</fullName></common>
</c>)";

// Parses in the constructor, so a document can be made as a temporary inside a call. The parser
// copies the text, which may therefore be gone afterwards. A temporary dies at the end of its
// statement, so settings read from one must own their strings. The parse result is not reported
// here; a test that cares asks doc.Error() itself.
struct Doc {
    explicit Doc(const std::string& text) { doc.Parse(text.c_str()); }
    tinyxml2::XMLDocument doc;
};

// Removes the first occurrence of the part. A part that is not found fails the test, since
// otherwise the case would quietly run on the unchanged configuration. The check is not an ASSERT
// because those cannot be used in a function that returns a value, hence the second test before
// erase, which would throw for npos.
std::string Without(std::string text, const std::string& part)
{
    size_t at = text.find(part);
    EXPECT_NE(at, std::string::npos) << part;
    if (at != std::string::npos)
        text.erase(at, part.size());
    return text;
}

// Turns the thrown C string into a value that a table can compare. When nothing is thrown, the
// marker text is returned and shows up in the failure message. An exception of another type is not
// caught here and fails the calling test.
std::string Thrown(const std::string& text)
{
    Doc d(text);
    try {
        ReadLaunchSettings(d.doc, false, 10, 0);
    } catch (const char* error) {
        return error;
    }
    return "(nothing thrown)";
}

} // namespace

TEST(LauncherConfig, ReadsEveryKeyOfAFullConfiguration)
{
    Doc d(kFullConfig);
    ConfigBasics basics;
    ASSERT_TRUE(ReadConfigBasics(d.doc, basics));
    EXPECT_EQ(basics.regPath, "SOFTWARE\\Publisher\\Game");
    EXPECT_TRUE(basics.logLauncher);
    EXPECT_TRUE(basics.logHttp);
    // The value is written as "tr" in the text above: the beginning of "true" is enough from two
    // characters on.
    EXPECT_TRUE(basics.multiRun);

    LaunchSettings s = ReadLaunchSettings(d.doc, false, 6, 1);
    EXPECT_EQ(s.windowClass, "GameWindowClass");
    EXPECT_EQ(s.shortName, "game");
    EXPECT_EQ(s.fullName, "The Game");
    EXPECT_EQ(s.iconName, "Play The Game");
    EXPECT_EQ(s.licensePath, "/terms/license.xml");
    EXPECT_EQ(s.process, "bin\\game.exe");
    // Process and arguments are joined by one space; without arguments the process stands alone,
    // as the minimal configuration shows.
    EXPECT_EQ(s.clientCommand, "bin\\game.exe -window -fast");
    EXPECT_TRUE(s.skipIconsPage);
    EXPECT_TRUE(s.automatic);
    EXPECT_EQ(s.promoUrl, "https://example.invalid/promo");
    // Silent download is on when the key is absent, so only a written 0 proves that the key is
    // read. The same holds for the programs shortcut below.
    EXPECT_FALSE(s.silentDownload);
    EXPECT_TRUE(s.progressFromZero);
    EXPECT_TRUE(s.iconDesktop);
    EXPECT_FALSE(s.iconStartMenu);
    EXPECT_FALSE(s.iconPrograms);
    EXPECT_FALSE(s.iconProgramsFolder);
    EXPECT_EQ(s.updateUrl, "http://127.0.0.1/client/");
    EXPECT_EQ(s.cudKey, "00112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(s.kbWorkstationBase, "https://dl.example.invalid/w/");
    EXPECT_EQ(s.kbServerBase, "https://dl.example.invalid/s/");

    std::string caption;
    EXPECT_TRUE(ReadTaskbarCaption(d.doc, caption));
    EXPECT_EQ(caption, "Game Setup");
    // The configuration says GameLauncher; the extension is added by the reader.
    EXPECT_EQ(LauncherCopyFileName(d.doc), "GameLauncher.exe");
    ASSERT_NE(FindClientUpdateData(d.doc), nullptr);

    // The entry without a registry path is dropped; a sibling of another name still counts.
    auto migrations = ReadMigrations(d.doc);
    ASSERT_EQ(migrations.size(), 2u);
    EXPECT_EQ(migrations[0].shortName, "old");
    EXPECT_EQ(migrations[0].iconName, "Old");
    // This is the third child of the list, moved up to index 1 because the one before it was
    // dropped.
    EXPECT_EQ(migrations[1].regPath, "SOFTWARE\\O2");
}

TEST(LauncherConfig, DefaultsOfAMinimalConfiguration)
{
    Doc d(kMinimalConfig);
    ConfigBasics basics;
    ASSERT_TRUE(ReadConfigBasics(d.doc, basics));
    EXPECT_FALSE(basics.logLauncher);
    EXPECT_FALSE(basics.logHttp);
    EXPECT_FALSE(basics.multiRun);

    // Version 10.0 without automatic mode is used so that neither of these rules changes the
    // shortcut defaults checked below.
    LaunchSettings s = ReadLaunchSettings(d.doc, false, 10, 0);
    EXPECT_EQ(s.iconName, "");
    EXPECT_EQ(s.licensePath, "/client/license");
    EXPECT_EQ(s.clientCommand, "g.exe");
    EXPECT_FALSE(s.skipIconsPage);
    EXPECT_FALSE(s.automatic);
    // Three switches are on by default: silent download, the desktop shortcut and the programs
    // shortcut. A configuration has to turn them off explicitly.
    EXPECT_TRUE(s.silentDownload);
    EXPECT_FALSE(s.progressFromZero);
    EXPECT_TRUE(s.iconDesktop);
    EXPECT_FALSE(s.iconStartMenu);
    EXPECT_TRUE(s.iconPrograms);
    EXPECT_FALSE(s.iconProgramsFolder);
    EXPECT_EQ(s.updateUrl, "");
    // A missing key is no error: the built-in key text takes its place.
    EXPECT_EQ(s.cudKey, kDefaultCudKeyText);
    EXPECT_EQ(s.kbWorkstationBase, "");

    std::string caption = "unchanged";
    EXPECT_FALSE(ReadTaskbarCaption(d.doc, caption));
    EXPECT_EQ(LauncherCopyFileName(d.doc), "Launcher.exe");
    EXPECT_EQ(FindClientUpdateData(d.doc), nullptr);
    EXPECT_TRUE(ReadMigrations(d.doc).empty());
}

TEST(LauncherConfig, EachMissingRequiredKeyThrowsItsText)
{
    // Each row cuts one required element out of a configuration that is otherwise complete, so the
    // text thrown can only come from that element.
    const std::string full = kMinimalConfig;
    struct Case {
        const char* removed;
        const char* thrown;
    } cases[] = {
        {"<WindowClassName>W</WindowClassName>", "Unable to load window class name"},
        {"<shortName>g</shortName>", "Unable to load short clone name"},
        {"<fullName>G</fullName>", "Unable to load full clone name"},
        {"<Process>g.exe</Process>", "Unable load client file name"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Thrown(Without(full, c.removed)), c.thrown) << c.removed;

    // The launch element is tested after the names: without it the class name is missing first.
    EXPECT_EQ(Thrown(Without(full, "<launch><WindowClassName>W</WindowClassName><Process>g.exe"
                                   "</Process></launch>")),
              "Unable to load window class name");
    // A present but empty process, and a launch element holding only the class name.
    std::string emptyProcess = full;
    // 24 is the length of the replaced element, 9 + 5 + 10 characters, and has to follow any
    // change of the process name in the minimal configuration.
    emptyProcess.replace(emptyProcess.find("<Process>g.exe</Process>"), 24, "<Process></Process>");
    EXPECT_EQ(Thrown(emptyProcess), "Unable load client file name");
    // An element whose name merely begins with "launch" does not count as the launch element. The
    // registry path is absent as well, but that does not change the text thrown.
    std::string noLaunch = R"(<c><launch2/><common><shortName>g</shortName><fullName>G</fullName>
        </common></c>)";
    EXPECT_EQ(Thrown(noLaunch), "Unable to load window class name");

    // Both missing: the class name comes first.
    EXPECT_EQ(Thrown(Without(Without(full, "<shortName>g</shortName>"),
                             "<WindowClassName>W</WindowClassName>")),
              "Unable to load window class name");
}

TEST(LauncherConfig, BasicsNeedCommonAndRegPath)
{
    ConfigBasics basics;
    EXPECT_FALSE(ReadConfigBasics(Doc("<c><launch/></c>").doc, basics));
    EXPECT_FALSE(ReadConfigBasics(Doc("<c><common/></c>").doc, basics));
    EXPECT_FALSE(ReadConfigBasics(Doc("<c><common><regPath></regPath></common></c>").doc, basics));
    // An empty text leaves a document without a root element, so the reader has to cope with a
    // null root before it looks for children.
    EXPECT_FALSE(ReadConfigBasics(Doc("").doc, basics));
    // The name of the root element plays no part in the lookup.
    EXPECT_TRUE(
        ReadConfigBasics(Doc("<any><common><regPath>R</regPath></common></any>").doc, basics));
}

TEST(LauncherConfig, BooleansTakeOnlyTheirForms)
{
    // A longer value is on when it is a beginning of "true", compared with case: "tru" matches,
    // "truex" is too long and "True" differs in its first letter. Unknown words such as "yes" and
    // other digits such as "2" read as off, not as an error.
    struct Case {
        const char* value;
        bool enabled;
    } cases[] = {// One character is only "1" or "0".
                 {"1", true},    {"0", false},     {"true", true}, {"t", false},
                 {"tru", true},  {"false", false}, {"fa", false},  {"", true},
                 {"yes", false}, {"True", false},  {"2", false},   {"truex", false}};
    for (const Case& c : cases) {
        std::string text =
            std::string("<c><common><regPath>R</regPath><log><logLauncher enable=\"") + c.value +
            "\"/></log></common></c>";
        ConfigBasics basics;
        ASSERT_TRUE(ReadConfigBasics(Doc(text).doc, basics));
        EXPECT_EQ(basics.logLauncher, c.enabled) << '"' << c.value << '"';
    }
}

TEST(LauncherConfig, AutomaticModeAndShortcutRules)
{
    std::string text = kMinimalConfig;
    // The element has to land inside common, so it goes in just before the closing tag, which
    // occurs once in the minimal configuration.
    text.insert(text.find("</common>"),
                "<automaticInstallMode enable=\"1\"><promoURL>http://p/</promoURL>"
                "</automaticInstallMode>");
    Doc d(text);
    // From the configuration: the promo address is taken and start-menu shortcuts follow.
    LaunchSettings s = ReadLaunchSettings(d.doc, false, 6, 2);
    EXPECT_TRUE(s.automatic);
    EXPECT_EQ(s.promoUrl, "http://p/");
    // On 6.2 the desktop shortcut would be off, as the table below shows; automatic mode lifts
    // that.
    EXPECT_TRUE(s.iconDesktop);
    EXPECT_TRUE(s.iconStartMenu);
    EXPECT_TRUE(s.iconProgramsFolder);
    // "/auto": the element is not read, so its address is never opened.
    s = ReadLaunchSettings(d.doc, true, 6, 2);
    EXPECT_TRUE(s.automatic);
    EXPECT_EQ(s.promoUrl, "");

    // The desktop shortcut is off on 6.2 and 6.3 without automatic mode, also when asked for;
    // 6.1 and 10.0 follow the configuration.
    Doc minimal(kMinimalConfig);
    // The rule names two exact versions and is not a lower bound: 10.0 keeps the shortcut although
    // it is newer than 6.3. Comparing only the minor number would not do either.
    struct Case {
        int major, minor;
        bool desktop;
    } cases[] = {{6, 1, true}, {6, 2, false}, {6, 3, false}, {10, 0, true}, {5, 1, true}};
    for (const Case& c : cases)
        EXPECT_EQ(ReadLaunchSettings(minimal.doc, false, c.major, c.minor).iconDesktop, c.desktop)
            << c.major << "." << c.minor;

    // Automatic mode switched off in the configuration leaves its address unread.
    std::string off = kMinimalConfig;
    off.insert(off.find("</common>"), "<automaticInstallMode enable=\"0\"><promoURL>http://p/"
                                      "</promoURL></automaticInstallMode>");
    // The document is gone after this statement, while the settings are still read below.
    s = ReadLaunchSettings(Doc(off).doc, false, 10, 0);
    EXPECT_FALSE(s.automatic);
    EXPECT_EQ(s.promoUrl, "");
}

TEST(LauncherConfig, ThemeChoice)
{
    // The walk keeps the first path it meets as a fallback and replaces it only by the path of the
    // chosen theme. For "b" in the second row it takes pa, then pb, and stops before pc. For "zz"
    // no name matches, so pa stays. With no choice made, the first theme that has a path wins,
    // even if it is not the first in the list.
    struct Case {
        const char* themes;
        const char* chosen;
        bool found;
        const char* path;
    } cases[] = {
        {"<theme name=\"a\"/><theme name=\"b\" path=\"pb\"/>", "", true, "pb"},
        {"<theme name=\"a\" path=\"pa\"/><theme name=\"b\" path=\"pb\"/><theme name=\"c\" "
         "path=\"pc\"/>",
         "b", true, "pb"},
        {"<theme name=\"a\" path=\"pa\"/><theme name=\"b\" path=\"pb\"/>", "zz", true, "pa"},
        // A following sibling of another name still counts as a theme.
        {"<theme name=\"a\"/><skin name=\"b\" path=\"pb\"/>", "", true, "pb"},
        // The chosen theme without a path ends the walk with what was taken before it.
        {"<theme name=\"a\" path=\"pa\"/><theme name=\"b\"/><theme name=\"c\" path=\"pc\"/>", "b",
         true, "pa"},
        {"<theme name=\"a\"/>", "", false, ""},
        {"", "", false, ""},
    };
    for (const Case& c : cases) {
        Doc d(std::string("<c><themes>") + c.themes + "</themes></c>");
        // Starts empty, so the rows that find nothing also show that no path was written.
        std::string path;
        EXPECT_EQ(ChooseThemePath(d.doc, c.chosen, path), c.found) << c.themes;
        EXPECT_EQ(path, c.path) << c.themes;
    }
    std::string path;
    // A configuration without a themes element gives false, just like an empty list.
    EXPECT_FALSE(ChooseThemePath(Doc("<c/>").doc, "", path));
}

TEST(LauncherConfig, SkinOptions)
{
    // An empty common element is enough to get the defaults. The second reading sets each of the
    // three options to the opposite, so an option that is not read would be noticed.
    SkinOptions o = ReadSkinOptions(Doc("<skin><common/></skin>").doc);
    EXPECT_TRUE(o.backNextArrowsInText);
    EXPECT_TRUE(o.pageNumeration);
    EXPECT_FALSE(o.singlePageMode);
    o = ReadSkinOptions(Doc("<skin><common><backNextArrowsInText value=\"0\"/><pageNumeration "
                            "value=\"false\"/><singlePageMode value=\"1\"/></common></skin>")
                            .doc);
    EXPECT_FALSE(o.backNextArrowsInText);
    EXPECT_FALSE(o.pageNumeration);
    EXPECT_TRUE(o.singlePageMode);
    // Without common the reader throws instead of using defaults. The try block is written out
    // because the wording matters too; it says config/common although the root here is called
    // skin.
    try {
        ReadSkinOptions(Doc("<skin><pages/></skin>").doc);
        ADD_FAILURE() << "no text thrown";
    } catch (const char* text) {
        EXPECT_STREQ(text, "theme: config/common");
    }
}

TEST(LauncherConfig, LauncherCopyNameAndCudKey)
{
    // The extension is added only when the name does not contain .exe, and it need not be at the
    // end: Game.exe.bak stays as it is. An empty name gives the same result as a missing shortcut
    // element.
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {{"Game", "Game.exe"},
                 {"Game.exe", "Game.exe"},
                 {"Game.exe.bak", "Game.exe.bak"},
                 {"", "Launcher.exe"}};
    for (const Case& c : cases) {
        Doc d(std::string("<c><common><shortcut file=\"") + c.file + "\"/></common></c>");
        EXPECT_EQ(LauncherCopyFileName(d.doc), c.name) << c.file;
    }
    EXPECT_TRUE(IsCudKeyText("5A3C0E7F19B24D6A8C11F0E2B7D94A63"));
    EXPECT_TRUE(IsCudKeyText("abcdef0123456789abcdef0123456789"));
    // A key is 32 hexadecimal digits in either case. This one has 31; the next has the right
    // length but ends in G.
    EXPECT_FALSE(IsCudKeyText("5A3C0E7F19B24D6A8C11F0E2B7D94A6"));
    EXPECT_FALSE(IsCudKeyText("5A3C0E7F19B24D6A8C11F0E2B7D94A6G"));
    std::string text = kMinimalConfig;
    text.insert(text.find("</common>"), "<cudKey>not a key</cudKey>");
    // A malformed key is replaced by the built-in one without an exception, so a typing error in
    // the configuration does not stop the reading.
    EXPECT_EQ(ReadLaunchSettings(Doc(text).doc, false, 10, 0).cudKey, kDefaultCudKeyText);
}

// The configuration is UTF-8: the shortcut name must come out as the publisher wrote it, in
// any script, whichever code page the player's system uses.
TEST(LauncherConfig, IconNameFromTheConfigurationText)
{
    // An empty icon name falls back to the full name, and both must survive the change from UTF-8
    // to UTF-16. The narrow literals have to be compiled as UTF-8 for this to hold. U+1F3AE lies
    // outside the basic plane: four bytes in the input, a surrogate pair of two units in the
    // expected text.
    struct Case {
        const char* iconName; // as written in config.xml
        const char* fullName;
        std::u16string expected;
    } cases[] = {
        {"Play The Game", "The Game", u"Play The Game"},
        {"", "The Game", u"The Game"},
        {"Jeu d\u2019\u00e9t\u00e9", "The Game", u"Jeu d\u2019\u00e9t\u00e9"},
        {"", "\u0418\u0433\u0440\u0430", u"\u0418\u0433\u0440\u0430"},
        {"\u6e38\u620f \U0001F3AE", "G", u"\u6e38\u620f \U0001F3AE"},
    };
    for (const Case& c : cases) {
        std::string text = kMinimalConfig;
        // 22 is the length of the replaced element, 10 + 1 + 11 characters.
        text.replace(text.find("<fullName>G</fullName>"), 22,
                     std::string("<fullName>") + c.fullName + "</fullName><iconName>" + c.iconName +
                         "</iconName>");
        const LaunchSettings s = ReadLaunchSettings(Doc(text).doc, false, 10, 0);
        EXPECT_EQ(IconNameText(s.iconName, s.fullName), c.expected) << c.iconName << c.fullName;
    }
}

// The sample theme's configuration (packed into the launcher by themes/CMakeLists.txt): every
// key the launcher needs.
TEST(LauncherConfig, SampleThemeConfiguration)
{
    const std::string file = std::string(LAUNCHER_SOURCE_DIR) + "/themes/config.xml";
    std::ifstream in(file);
    ASSERT_TRUE(in.is_open()) << "no sample configuration " << file;
    std::stringstream text;
    text << in.rdbuf();
    ASSERT_NE(text.str().find("<launch>"), std::string::npos) << file;
    Doc d(text.str());
    // The wrapper does not report a parse error, so broken XML would otherwise show up only as
    // missing keys.
    ASSERT_FALSE(d.doc.Error()) << file;
    ConfigBasics basics;
    ASSERT_TRUE(ReadConfigBasics(d.doc, basics));
    EXPECT_FALSE(basics.regPath.empty());
    // A missing required key throws here, which ends the test as a failure; the checks below then
    // cover the two values a launch depends on.
    LaunchSettings s = ReadLaunchSettings(d.doc, false, 10, 0);
    EXPECT_FALSE(s.windowClass.empty());
    EXPECT_FALSE(s.process.empty());
    std::string path;
    // No theme is named, so this needs at least one theme with a path.
    EXPECT_TRUE(ChooseThemePath(d.doc, "", path));
}
