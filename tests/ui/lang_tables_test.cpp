/*
 * Exercises the path by which language texts reach the program: a byte table is read into strings,
 * the strings' format conversions are checked, and the language joins one table that
 * GetLangStringU16 reads from. Further tests read the XML list that names the language files, load
 * those files from a theme archive built in memory, and choose and apply a start language. The
 * table behind g_pLangTable is global, so tests that load into it use LangTableFixture, which
 * frees it before and after. The first language loaded sets the string count for later ones and
 * becomes current, so load order matters throughout.
 */
#include "ui/lang/lang_formats.h"
#include "ui/lang/language_list.h"
#include "ui/lang/launcher_lang.h"
#include "ui/lang/launcher_lang_table.h"

#include "foundation/log_writer.h"
#include "foundation/utf_text.h"
#include "tools/rar4_writer.h"
#include "update/archive/archive_helper_rar.h"
#include "update/archive/simple_mem_read_stream.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <vector>

namespace {

// Appends the value low byte first whatever the host's byte order, so 9 becomes 09 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Builds the layout LoadStrings reads: string count, a reserved word, then for each string its
// length in bytes and its bytes without a terminator. Table({"a"}) is 4 + 4 + 4 + 1 = 13 bytes.
// Count and lengths are derived from the strings, so a table that lies about them has to come from
// Raw or be altered afterwards.
std::vector<uint8_t> Table(const std::vector<std::string>& strings, uint32_t reserved = 0)
{
    std::vector<uint8_t> out;
    Put32(out, static_cast<uint32_t>(strings.size()));
    Put32(out, reserved);
    for (const std::string& s : strings) {
        Put32(out, static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
    }
    return out;
}

// Writes the words as given, with nothing checked, so a header can promise more entries or longer
// strings than the bytes that follow.
std::vector<uint8_t> Raw(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        Put32(out, w);
    return out;
}

// A language read from bytes, with the stream it reads.
struct LoadedLang {
    // Loads at once and keeps the result in ok, so a test can look at both the return value and
    // the strings that remain after a failure.
    explicit LoadedLang(const std::vector<uint8_t>& bytes)
        : stream(bytes.data(), static_cast<int32_t>(bytes.size())),
          lang(&stream, "English", "en", "", 9)
    {
        ok = lang.LoadStrings();
    }
    // Must stay declared before lang: members are initialised in declaration order, and lang is
    // given this stream's address.
    CSimpleMemReadStream stream;
    CLauncherLang lang;
    bool ok = false;
};

// Gives each test an empty global table. A table left behind by an earlier test would impose its
// string count on this one and would still hold the current language.
class LangTableFixture : public ::testing::Test {
protected:
    void SetUp() override { FreeLanguageTable(); }
    void TearDown() override { FreeLanguageTable(); }
};

} // namespace

// Checks the result together with the number of strings held. On failure the number tells how far
// loading got: 0 when the header was refused, the declared count when the header was accepted and
// a string after it failed, even if that was the first string.
TEST(LoadStrings, MalformedTablesAreRefusedWellFormedOnesRead)
{
    std::vector<uint8_t> wellFormed = Table({"Hello", "", "Wörld"});
    std::vector<uint8_t> shortString = Table({"Hello", "World"});
    shortString.pop_back(); // last string one byte short
    std::vector<uint8_t> trailing = Table({"a"});
    trailing.push_back(0x77);
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        size_t count; // strings held afterwards
    };
    // The limits, in numbers: Raw({3, 0, 0, 0}) leaves 8 bytes after the header, but three entries
    // need at least 12 for their lengths alone. A length of 2^32-1 starting at byte 12 would end
    // at byte 11 if added in 32 bits, so it must not pass as fitting. In the last row the second
    // entry claims 4 bytes and only 2 remain.
    const Case cases[] = {
        {"well formed", wellFormed, true, 3},
        {"trailing bytes after the last entry", trailing, true, 1},
        {"empty file", {}, false, 0},
        {"header cut short", {1, 0, 0, 0, 0, 0}, false, 0},
        {"count 0", Raw({0, 0}), false, 0},
        {"reserved word set", Table({"a"}, 1), false, 0},
        {"reserved word high bit", Table({"a"}, 0x80000000u), false, 0},
        {"count 2^32-1", Raw({0xFFFFFFFFu, 0, 0, 0}), false, 0},
        {"count larger than the entries left", Raw({3, 0, 0, 0}), false, 0},
        {"string length 2^32-1", Raw({1, 0, 0xFFFFFFFFu, 0x41414141u}), false, 1},
        {"string longer than the file", Raw({1, 0, 9, 0x41414141u}), false, 1},
        {"last string one byte short", shortString, false, 2},
        {"count beyond the 4-byte entries left", {1, 0, 0, 0, 0, 0, 0, 0, 4, 0}, false, 0},
        {"entry length cut", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 9, 9}, false, 2},
    };
    for (const Case& c : cases) {
        // All cases share the same EXPECT lines, so the name is what tells a failing case apart.
        SCOPED_TRACE(c.name);
        LoadedLang loaded(c.bytes);
        EXPECT_EQ(loaded.ok, c.ok);
        EXPECT_EQ(loaded.lang.StringCount(), c.count);
        // Only the well formed case is both accepted and three strings long, so its texts are
        // compared here without a separate test.
        if (c.ok && c.count == 3) {
            EXPECT_EQ(loaded.lang.String(0), "Hello");
            EXPECT_EQ(loaded.lang.String(1), "");
            EXPECT_EQ(loaded.lang.String(2), "Wörld");
        }
    }
}

// A failure in the middle does not undo what was read. The first string stays readable, and the
// failed one has a slot that holds an empty text.
TEST(LoadStrings, StringsBeforeAFailureStayInPlace)
{
    std::vector<uint8_t> bytes = Raw({2, 0});
    Put32(bytes, 2);
    bytes.push_back('o');
    bytes.push_back('k');
    Put32(bytes, 100); // longer than the file
    // Four bytes follow the length of 100, so the length itself can be read and it is the string's
    // body that runs out.
    Put32(bytes, 0x41414141u);
    LoadedLang loaded(bytes);
    EXPECT_FALSE(loaded.ok);
    ASSERT_EQ(loaded.lang.StringCount(), 2u);
    EXPECT_EQ(loaded.lang.String(0), "ok");
    EXPECT_EQ(loaded.lang.String(1), "");
}

// Without a stream the load reports failure instead of reading through the null pointer.
TEST(LoadStrings, NoStreamFails)
{
    CLauncherLang lang(nullptr, "x", "x", "", 0);
    EXPECT_FALSE(lang.LoadStrings());
}

// Later tables must match the first one's count exactly, neither more nor fewer strings, so a
// string number valid in one loaded language is valid in the others. A refused table leaves no
// trace: of the four loads here two are refused and Count() is 2.
TEST_F(LangTableFixture, TablesMustHaveTheFirstTablesCount)
{
    const std::vector<uint8_t> two = Table({"a", "b"});
    const std::vector<uint8_t> three = Table({"a", "b", "c"});
    const std::vector<uint8_t> one = Table({"a"});
    ASSERT_TRUE(LoadLanguageBytes(two.data(), two.size(), "English", "en", "", 1, nullptr));
    EXPECT_FALSE(LoadLanguageBytes(three.data(), three.size(), "Deutsch", "de", "", 2, nullptr));
    EXPECT_FALSE(LoadLanguageBytes(one.data(), one.size(), "Deutsch", "de", "", 2, nullptr));
    EXPECT_TRUE(LoadLanguageBytes(two.data(), two.size(), "Deutsch", "de", "", 2, nullptr));
    ASSERT_NE(g_pLangTable, nullptr);
    EXPECT_EQ(g_pLangTable->Count(), 2);
    EXPECT_EQ(g_pLangTable->CurrentIndex(), 0); // the first one loaded becomes current
}

// Covers reading by number and switching languages. A number out of range, or no table at all,
// gives an empty text and not an error, while Select reports a bad index by returning false.
TEST_F(LangTableFixture, GetLangStringAndSelect)
{
    EXPECT_EQ(GetLangStringU16(0), u""); // no table
    const std::vector<uint8_t> en = Table({"Yes", "No"});
    // C3 BC is the UTF-8 form of U+00FC; the text read back below must hold it as one UTF-16 unit.
    const std::vector<uint8_t> de = Table({"Ja", "Nein \xC3\xBC"});
    ASSERT_TRUE(LoadLanguageBytes(en.data(), en.size(), "English", "en", "", 1, nullptr));
    ASSERT_TRUE(LoadLanguageBytes(de.data(), de.size(), "Deutsch", "de", "", 2, nullptr));
    EXPECT_EQ(GetLangStringU16(0), u"Yes");
    EXPECT_EQ(GetLangStringU16(-1), u"");
    EXPECT_EQ(GetLangStringU16(2), u"");
    EXPECT_TRUE(g_pLangTable->Select(1));
    // Selecting the language that is already current succeeds too.
    EXPECT_TRUE(g_pLangTable->Select(1));
    EXPECT_EQ(GetLangStringU16(1), u"Nein \u00FC");
    EXPECT_FALSE(g_pLangTable->Select(2));
    EXPECT_FALSE(g_pLangTable->Select(-1));
    // The two refused selections must leave the current index as it was.
    EXPECT_EQ(g_pLangTable->CurrentIndex(), 1);
    // A table with nothing current: -1 is the current index, so selecting it succeeds at once.
    CLauncherLangTable empty;
    EXPECT_TRUE(empty.Select(-1));
    EXPECT_FALSE(empty.Select(0));
    EXPECT_EQ(empty.CurrentIndex(), -1);
    FreeLanguageTable();
    EXPECT_EQ(g_pLangTable, nullptr);
    FreeLanguageTable(); // nothing when already gone
}

// FormatConversions reduces a format to one letter for each argument it takes: d for %d, %i, %u
// and %x, f for %f and %lf, s for %s and %ls. Width, precision and flags are dropped and %% adds
// nothing, so "%5.1f KB of %.2f KB" gives "ff". Forms outside this set make it return false, among
// them %*d, which would take an extra argument, and %n, which writes through a pointer.
TEST(FormatConversions, ParsesWhatCallersPass)
{
    struct Case {
        const char* format;
        bool ok;
        const char* conversions;
    };
    const Case cases[] = {
        {"Step %d of %d", true, "dd"},
        {"%d/%d", true, "dd"},
        {"100%% done", true, ""},
        {"%5.1f KB of %.2f KB", true, "ff"},
        {"%-3d%s", true, "ds"},
        {"%ls and %lf", true, "sf"},
        {"%s", true, "s"},
        {"%x%u%i", true, "ddd"},
        {"%n", false, ""},
        {"%*d", false, ""},
        {"%1$d", false, ""},
        {"%ld", false, ""},
        {"%lld", false, ""},
        {"%p", false, ""},
        {"%c", false, ""},
        {"ends with %", false, ""},
        {"%", false, ""},
        {"%.", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::string conversions;
        EXPECT_EQ(FormatConversions(c.format, conversions), c.ok);
        // The letters are compared only for accepted formats; the empty string in the refused rows
        // is not an expectation.
        if (c.ok) {
            EXPECT_EQ(conversions, c.conversions);
        }
    }
}

namespace {

// Filler texts that differ from each other and contain no percent sign.
std::vector<std::string> NumberedStrings(size_t count)
{
    std::vector<std::string> strings;
    for (size_t i = 0; i < count; ++i)
        strings.push_back("text " + std::to_string(i));
    return strings;
}

// Keeps the log lines in memory so that a test can count them and search their text.
class MemoryLog : public CLogImplW {
public:
    bool Write(const char16_t* text, bool newline) override
    {
        // Stores a copy, so the caller's buffer need not outlive the call.
        lines.push_back(text);
        return true;
    }
    std::vector<std::u16string> lines;
};

} // namespace

TEST_F(LangTableFixture, FormatStringsAreCheckedAtLoad)
{
    // The table must reach past the highest number used below, 110, and past every rule's number,
    // because the indexing in the next loop is not checked.
    std::vector<std::string> strings = NumberedStrings(120);
    // Clears each string that has a rule, so no filler text stands in for a format. If a rule that
    // needs conversions is given no text below, its string stays empty, gets replaced and logged,
    // and the check for an empty log fails.
    for (const LangFormatRule& rule : LangFormatRules())
        strings[rule.number] = "";
    strings[4] = "%.1f KB of %.1f KB";
    strings[5] = "%.1f KB";
    strings[8] = "%.0f%% loaded";
    strings[16] = "Unpacking %d%s";
    strings[17] = "Installing %d %s";
    strings[23] = "%s could not start";
    strings[37] = "Attempt #%d";
    strings[41] = "Schritt %d von %d";
    strings[110] = "No free slot for %s";
    strings[20] = "Could not unpack";
    strings[39] = "file %s";
    const std::vector<uint8_t> good = Table(strings);
    MemoryLog log;
    ASSERT_TRUE(LoadLanguageBytes(good.data(), good.size(), "English", "en", "", 1, &log));
    EXPECT_TRUE(log.lines.empty());
    // Only the conversions have to match, not the wording: this text has "dd" like the built-in
    // "%d/%d" and is kept.
    EXPECT_EQ(GetLangStringU16(41), u"Schritt %d von %d");

    struct Case {
        int32_t number;
        const char* text;
        // The text found after loading, which replaces the unsuitable one.
        const char16_t* after;
    };
    // Covers a wrong type, too few and too many conversions, an empty text and formats that cannot
    // be read. In the last row "%d%%" takes one argument, as %% takes none, where string 16 needs
    // two, "ds".
    const Case bad[] = {
        {41, "Step %s of %d", u"%d/%d"},
        {41, "Step %d", u"%d/%d"},
        {41, "", u"%d/%d"},
        {4, "%d KB of %d KB", u"%.0f KB / %.0f KB"},
        {8, "%n", u"%.0f%%"},
        {23, "%s %s", u"%s"},
        {37, "Attempt %", u"#%d"},
        {110, "%d", u"%s"},
        {16, "%d%%", u"%d%s"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.number);
        // Makes each case's table the first one and so the current one; otherwise GetLangStringU16
        // would go on reading the language loaded before it.
        FreeLanguageTable();
        // Starts from the good strings each time, so exactly one is wrong and exactly one log line
        // is due.
        std::vector<std::string> changed = strings;
        changed[c.number] = c.text;
        const std::vector<uint8_t> bytes = Table(changed);
        MemoryLog badLog;
        // A bad format costs only that one text; the language itself still loads.
        ASSERT_TRUE(LoadLanguageBytes(bytes.data(), bytes.size(), "Deutsch", "de", "", 2, &badLog));
        EXPECT_EQ(GetLangStringU16(c.number), c.after);
        ASSERT_EQ(badLog.lines.size(), 1u);
        EXPECT_NE(badLog.lines[0].find(u"string " + Utf8ToUtf16(std::to_string(c.number))),
                  std::u16string::npos);
    }
}

// Strings 20 and 39 are used joined by a line break as one format that takes a single %s. Loading
// therefore doubles stray percent signs in both, and adds " %s" to string 39 when it has none, so
// the translated words survive.
TEST_F(LangTableFixture, JoinedUnpackErrorFormatKeepsBothTexts)
{
    std::vector<std::string> strings = NumberedStrings(50);
    // Left alone, "% f" would be a float conversion with a space flag and would take an argument
    // nobody passes.
    strings[20] = "100% failed";
    strings[39] = "file %d";
    const std::vector<uint8_t> bytes = Table(strings);
    ASSERT_TRUE(LoadLanguageBytes(bytes.data(), bytes.size(), "English", "en", "", 1, nullptr));
    EXPECT_EQ(GetLangStringU16(20), u"100%% failed");
    EXPECT_EQ(GetLangStringU16(39), u"file %%d %s");
    std::string conversions;
    // The joined text must come out with exactly one conversion, the added %s.
    EXPECT_TRUE(FormatConversions("100%% failed\nfile %%d %s", conversions));
    EXPECT_EQ(conversions, "s");
}

TEST_F(LangTableFixture, ShortTablesAreNotChecked)
{
    // Strings a table does not hold give empty texts; nothing to replace.
    const std::vector<uint8_t> bytes = Table({"only"});
    MemoryLog log;
    ASSERT_TRUE(LoadLanguageBytes(bytes.data(), bytes.size(), "English", "en", "", 1, &log));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(GetLangStringU16(41), u"");
}

namespace {

// Only the second entry has a font attribute, which shows both the value read and the default. The
// file names match the archive entries that LoadLanguagesFromTheThemeStore writes.
const char kTwoLanguages[] = R"(<config><common><languages>
  <enable lang="en" file="lang\en.lng" long="English" locale="en-US" id="1033" icon="0"/>
  <enable lang="de" file="lang\de.lng" long="Deutsch" locale="de-DE" id="1031" icon="1" font="2"/>
</languages></common></config>)";

std::string WithLanguages(const std::string& inner)
{
    return "<config><common><languages>" + inner + "</languages></common></config>";
}

} // namespace

// The first entry's code becomes the default, and an entry's index is its position in the list.
// All attributes but font are required.
TEST(LanguageListConfig, ReadsEveryAttributeAndRefusesMissingOnes)
{
    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(kTwoLanguages), tinyxml2::XML_SUCCESS);
    LanguageList list;
    ASSERT_TRUE(ReadLanguageList(doc.FirstChildElement(), list));
    ASSERT_EQ(list.entries.size(), 2u);
    EXPECT_EQ(list.defaultCode, "en");
    const LanguageEntry& de = list.entries[1];
    EXPECT_EQ(de.lang, "de");
    EXPECT_EQ(de.file, "lang\\de.lng");
    EXPECT_EQ(de.longName, "Deutsch");
    EXPECT_EQ(de.locale, "de-DE");
    EXPECT_EQ(de.id, 1031);
    EXPECT_EQ(de.icon, 1);
    EXPECT_EQ(de.font, 2);
    EXPECT_EQ(de.index, 1);
    EXPECT_EQ(list.entries[0].font, 0);
    EXPECT_EQ(list.IndexOf("de"), 1);
    EXPECT_EQ(list.IndexOf("fr"), -1);

    const char* full = R"(lang="en" file="f" long="E" locale="" id="1" icon="0")";
    struct Case {
        const char* name;
        std::string xml;
        bool ok;
    };
    // Each attribute row leaves out or spoils one attribute of an element that is otherwise
    // complete, so the refusal can only come from that one. An empty locale passes while an absent
    // one does not.
    const Case cases[] = {
        {"complete", WithLanguages(std::string("<enable ") + full + "/>"), true},
        {"empty locale is allowed",
         WithLanguages(R"(<enable lang="en" file="f" long="E" locale="" id="1" icon="0"/>)"), true},
        {"no lang", WithLanguages(R"(<enable file="f" long="E" locale="" id="1" icon="0"/>)"),
         false},
        {"no file", WithLanguages(R"(<enable lang="en" long="E" locale="" id="1" icon="0"/>)"),
         false},
        {"no long", WithLanguages(R"(<enable lang="en" file="f" locale="" id="1" icon="0"/>)"),
         false},
        {"no locale", WithLanguages(R"(<enable lang="en" file="f" long="E" id="1" icon="0"/>)"),
         false},
        {"no id", WithLanguages(R"(<enable lang="en" file="f" long="E" locale="" icon="0"/>)"),
         false},
        {"id not a number",
         WithLanguages(R"(<enable lang="en" file="f" long="E" locale="" id="x" icon="0"/>)"),
         false},
        {"no icon", WithLanguages(R"(<enable lang="en" file="f" long="E" locale="" id="1"/>)"),
         false},
        {"no enable element", WithLanguages("<other/>"), false},
        {"no languages element", "<config><common/></config>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tinyxml2::XMLDocument d;
        // The XML itself must be valid in every case, so that a refusal comes from
        // ReadLanguageList and not from the parser.
        ASSERT_EQ(d.Parse(c.xml.c_str()), tinyxml2::XML_SUCCESS);
        LanguageList l;
        EXPECT_EQ(ReadLanguageList(d.FirstChildElement(), l), c.ok);
    }
}

// With "en" at positions 0 and 2, IndexOf gives 2. The default code still comes from the first
// entry, so looking up the default lands on position 2 as well.
TEST(LanguageListConfig, RepeatedCodeMapsToItsLastPosition)
{
    tinyxml2::XMLDocument doc;
    const std::string xml =
        WithLanguages(R"(<enable lang="en" file="a" long="A" locale="" id="1" icon="0"/>)"
                      R"(<enable lang="de" file="b" long="B" locale="" id="2" icon="1"/>)"
                      R"(<enable lang="en" file="c" long="C" locale="" id="3" icon="2"/>)");
    ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
    LanguageList list;
    ASSERT_TRUE(ReadLanguageList(doc.FirstChildElement(), list));
    EXPECT_EQ(list.IndexOf("en"), 2);
    EXPECT_EQ(list.defaultCode, "en");
}

TEST_F(LangTableFixture, LoadLanguagesFromTheThemeStore)
{
    Rar4StoreWriter writer;
    writer.AddFile("lang\\en.lng", Table({"Yes", "No"}));
    writer.AddFile("lang\\de.lng", Table({"Ja", "Nein"}));
    writer.AddFile("lang\\long.lng", Table({"Ja", "Nein", "Vielleicht"}));
    const std::vector<uint8_t> archive = writer.Finish();
    // LoadLanguages is not handed a store; it reaches the archive through the same singleton that
    // is filled here. The archive bytes are declared earlier and so are destroyed after this
    // pointer.
    singleton_ptr<CArchiveHelperRar> store;
    ASSERT_TRUE(store->Load(archive.data(), static_cast<uint32_t>(archive.size())));

    tinyxml2::XMLDocument doc;
    ASSERT_EQ(doc.Parse(kTwoLanguages), tinyxml2::XML_SUCCESS);
    LanguageList list;
    ASSERT_TRUE(LoadLanguages(doc.FirstChildElement(), list, nullptr));
    ASSERT_EQ(g_pLangTable->Count(), 2);
    EXPECT_EQ(g_pLangTable->At(1)->DisplayName(), "Deutsch");
    EXPECT_EQ(g_pLangTable->At(1)->Id(), 1031);
    // The first language in the list is current after loading, so this is the English text.
    EXPECT_EQ(GetLangStringU16(1), u"No");

    // A second language with one string more fails the whole list; a missing file too.
    const char* tooLong = R"(<config><common><languages>
      <enable lang="en" file="lang\en.lng" long="English" locale="" id="1" icon="0"/>
      <enable lang="de" file="lang\long.lng" long="Deutsch" locale="" id="2" icon="1"/>
    </languages></common></config>)";
    const char* missing = R"(<config><common><languages>
      <enable lang="en" file="lang\fr.lng" long="English" locale="" id="1" icon="0"/>
    </languages></common></config>)";
    for (const char* xml : {tooLong, missing}) {
        // Starts each list with no table, so the mismatch in the first one is between its own two
        // files, 2 strings against 3.
        FreeLanguageTable();
        tinyxml2::XMLDocument d;
        ASSERT_EQ(d.Parse(xml), tinyxml2::XML_SUCCESS);
        LanguageList l;
        EXPECT_FALSE(LoadLanguages(d.FirstChildElement(), l, nullptr));
    }
}

// Install mode asks resource, registry, system in that order; the other modes ask registry,
// resource, system. The first value that is not empty decides. If it is not a configured code the
// result is the default, without trying the next source: update with registry "it" and system "de"
// gives "en".
TEST(StartLanguage, RunModeResourceRegistrySystemTable)
{
    LanguageList list;
    list.defaultCode = "en";
    // The entries stay empty: the choice needs only the code map and the default code.
    list.codeIndex = {{"en", 0}, {"de", 1}, {"fr", 2}};
    enum Mode { install, update, uninstaller, download };
    struct Case {
        Mode mode;
        const char* resource;
        const char* registry;
        const char* system;
        const char* expected;
    };
    const Case cases[] = {
        {install, "de", "en", "fr", "de"}, // install: the copy's own language first
        {update, "de", "en", "fr", "en"}, // every other mode: the saved choice first
        {uninstaller, "de", "en", "fr", "en"},
        {download, "de", "en", "fr", "en"},
        {install, "", "en", "fr", "en"},
        {update, "de", "", "fr", "de"},
        {install, "", "", "fr", "fr"},
        {update, "", "", "de", "de"},
        {download, "", "", "", "en"},
        {update, "", "it", "de", "en"}, // saved code not configured: the first language
        {install, "xx", "de", "fr", "en"}, // an unknown resource value is not skipped
        {update, "", "", "pt", "en"},
        {install, "DE", "", "", "en"}, // codes are compared exactly
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.resource) + "|" + c.registry + "|" + c.system);
        StartLanguageInput input;
        input.installMode = c.mode == install;
        input.resource = c.resource;
        input.registry = c.registry;
        input.system = c.system;
        EXPECT_EQ(ChooseStartLanguage(input, list), c.expected);
    }
}

// Positions in the list and in the table must agree, so the languages are loaded in the order of
// the entries. "it" is mapped to position 2, where neither an entry nor a table exists, to show a
// configured code that cannot be applied.
TEST_F(LangTableFixture, ApplyAndSelectLanguage)
{
    const std::vector<uint8_t> en = Table({"Yes"});
    const std::vector<uint8_t> de = Table({"Ja"});
    LanguageList list;
    list.entries.resize(2);
    list.entries[0].lang = "en";
    list.entries[1].lang = "de";
    list.entries[1].index = 1;
    list.entries[1].font = -3;
    list.codeIndex = {{"en", 0}, {"de", 1}, {"it", 2}};
    list.defaultCode = "en";
    EXPECT_FALSE(ApplyStartLanguage(list, "de")); // no table yet
    ASSERT_TRUE(LoadLanguageBytes(en.data(), en.size(), "English", "en", "", 1, nullptr));
    ASSERT_TRUE(LoadLanguageBytes(de.data(), de.size(), "Deutsch", "de", "", 2, nullptr));
    EXPECT_TRUE(ApplyStartLanguage(list, "de"));
    EXPECT_EQ(g_langImagePrefix, "de_");
    EXPECT_EQ(GetLangStringU16(0), u"Ja");
    EXPECT_FALSE(ApplyStartLanguage(list, "it")); // configured but its position holds no table
    // A failed call leaves the image prefix of the language applied before.
    EXPECT_EQ(g_langImagePrefix, "de_");

    // Starts at a value no entry has, so the 0 below proves that the call wrote it.
    int32_t font = 7;
    EXPECT_TRUE(SelectLanguageEntry(list, 0, font));
    EXPECT_EQ(list.currentCode, "en");
    EXPECT_EQ(GetLangStringU16(0), u"Yes");
    EXPECT_EQ(font, 0);
    EXPECT_TRUE(SelectLanguageEntry(list, 1, font));
    EXPECT_EQ(font, 0); // a negative slot becomes 0
    EXPECT_FALSE(SelectLanguageEntry(list, 2, font));
    EXPECT_FALSE(SelectLanguageEntry(list, -1, font));
}

#ifdef _WIN32
// The locale comes from the name and not from the numeric id: the second language has id 1033 but
// an empty name, and its Lcid is 0 with no runtime locale.
TEST_F(LangTableFixture, LocaleNameGivesTheWindowsLocaleId)
{
    const std::vector<uint8_t> bytes = Table({"Ja"});
    ASSERT_TRUE(
        LoadLanguageBytes(bytes.data(), bytes.size(), "Deutsch", "de", "de-DE", 1031, nullptr));
    ASSERT_TRUE(LoadLanguageBytes(bytes.data(), bytes.size(), "English", "en", "", 1033, nullptr));
    EXPECT_EQ(g_pLangTable->At(0)->Locale().Lcid(), 0x0407u);
    EXPECT_EQ(g_pLangTable->At(1)->Locale().Lcid(), 0u);
    EXPECT_EQ(g_pLangTable->At(1)->Locale().RuntimeLocale(), nullptr);
    // The C runtime may not know the name; the language loads either way.
    EXPECT_TRUE(g_pLangTable->Select(0));
}
#endif
