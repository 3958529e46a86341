#include <gtest/gtest.h>

#include <memory>
#include <tinyxml2.h>

#include "tests/update/update_data_test_util.h"
#include "tests/update/write_cut_test_util.h"
#include "update/data/cud_data.h"
#include "update/data/url_selector.h"

#ifndef _WIN32
#include <sys/resource.h>

#include <csignal>
#endif

namespace {

const char kKey[] = "00112233445566778899AABBCCDDEEFF";

struct LogCapture {
    std::string text;
    static void Write(void* user, const char* text, int endOfLine)
    {
        auto* self = static_cast<LogCapture*>(user);
        self->text += text;
        if (endOfLine)
            self->text += "\n";
    }
};

tinyxml2::XMLElement* Parse(tinyxml2::XMLDocument& doc, const char* xml)
{
    EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS);
    return doc.RootElement();
}

TEST(CudSplitCommaList, UpperCasesTrimsAndDropsRepeats)
{
    struct Case {
        const char* value;
        std::vector<std::string> expected;
    } cases[] = {
        {"ru, Kz ,RU", {"RU", "KZ"}}, {"", {}}, {"de", {"DE"}}, {" a ,, b,", {"A", "B"}},
        {"\tx\t,y", {"X", "Y"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> list = {"stale"};
        SplitCommaList(c.value, list);
        EXPECT_EQ(list, c.expected) << c.value;
    }
    // Only 255 characters are read: the item that starts beyond them is lost.
    std::vector<std::string> list;
    SplitCommaList(std::string(254, 'a') + ",bb", list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].size(), 254u);
}

TEST(CudReadLists, UrlsRulesAndEmptyTexts)
{
    tinyxml2::XMLDocument doc;
    auto* root =
        Parse(doc, "<L><URL>http://a/</URL><URL></URL><X>http://b/</X><URL><b/>c</URL></L>");
    std::vector<std::string> list;
    EXPECT_TRUE(ReadURLList(root, list));
    EXPECT_EQ(list, (std::vector<std::string>{"http://a/", "http://b/"}));
    EXPECT_FALSE(ReadURLList(nullptr, list));
    EXPECT_TRUE(list.empty());

    tinyxml2::XMLDocument rulesDoc;
    auto* cud = Parse(rulesDoc, "<ClientUpdateData><ReplaceURLs>"
                                "<Replace from=\"http://a/\" to=\"http://z/\"/>"
                                "<Replace from=\"http://same/\" to=\"http://same/\"/>"
                                "<Replace from=\"\" to=\"http://q/\"/>"
                                "<Replace from=\"http://gone/\"/>"
                                "</ReplaceURLs></ClientUpdateData>");
    ReplaceRules rules;
    EXPECT_TRUE(ParseReplaceURLs(cud, rules));
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0].to, "http://z/");
    EXPECT_EQ(rules[1].from, "http://gone/");
    EXPECT_EQ(rules[1].to, "");
}

TEST(CudData, ReplaceRulesAndMerge)
{
    CUDData data;
    data.faceId = "f";
    data.LoginURLs = {"A", "B", "C"};
    data.DataUpdateURLs = {"D"};
    // "to" already listed: the "from" URL is removed instead of duplicating the other.
    ReplaceRules rules = {{"A", "C"}, {"B", "X"}, {"D", ""}, {"nope", "Y"}};
    EXPECT_EQ(data.ApplyReplaceURLs(rules), 3);
    EXPECT_EQ(data.LoginURLs, (std::vector<std::string>{"X", "C"}));
    EXPECT_TRUE(data.DataUpdateURLs.empty());
    EXPECT_EQ(data.ApplyReplaceURLs({}), 0);

    CUDData other;
    other.faceId = "other";
    other.LoginURLs = {"Q"};
    EXPECT_FALSE(data.Merge(other));
    other.faceId = "f";
    other.askLoginURL = true;
    other.LoginURLs = {"X", "C"};
    EXPECT_FALSE(data.Merge(other)); // same list; askLoginURL alone is no change
    EXPECT_TRUE(data.askLoginURL);
    other.DataUpdateURLs = {"U"};
    EXPECT_TRUE(data.Merge(other));
    EXPECT_EQ(data.DataUpdateURLs, (std::vector<std::string>{"U"}));
    other.LoginURLs.clear(); // an empty list never wipes ours
    other.DataUpdateURLs.clear();
    EXPECT_FALSE(data.Merge(other));
    EXPECT_EQ(data.LoginURLs.size(), 2u);
}

TEST(CudXml, WrittenShapeTabsNoDeclarationEscaped)
{
    CUDData data;
    RTD runtime;
    std::string xml;
    EXPECT_FALSE(BuildCUDXml(xml, data, runtime));
    data.faceId = "face&1";
    data.askLoginURL = true;
    data.LoginURLs = {"http://a/?x=1&y=2"};
    runtime.SelectedURL = "http://a/?x=1&y=2";
    ASSERT_TRUE(BuildCUDXml(xml, data, runtime));
    EXPECT_EQ(xml, "<ClientUpdateData>\n"
                   "\t<Face id=\"face&amp;1\" askLoginURL=\"true\">\n"
                   "\t\t<LoginURLs>\n"
                   "\t\t\t<URL>http://a/?x=1&amp;y=2</URL>\n"
                   "\t\t</LoginURLs>\n"
                   "\t</Face>\n"
                   "\t<Location country=\"N/A\" city=\"N/A\"/>\n"
                   "\t<SelectedURL>http://a/?x=1&amp;y=2</SelectedURL>\n"
                   "</ClientUpdateData>\n");
}

class CudSelectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        selector.SetLogging(true);
        selector.SetLogFunction(&LogCapture::Write, &log);
        selector.SetCudKey(kKey);
    }
    bool InitWith(const char* config, const std::u16string& path = u"", bool debug = false)
    {
        EXPECT_EQ(configDoc.Parse(config), tinyxml2::XML_SUCCESS);
        return selector.InitCUD(configDoc.RootElement(), {}, path, debug);
    }

    TempFolder folder;
    LogCapture log;
    CUrlSelector selector;
    tinyxml2::XMLDocument configDoc;
};

const char kConfig[] =
    "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>A</URL><URL>B</URL><URL>C</URL>"
    "</LoginURLs><DataUpdateURLs><URL>D1</URL></DataUpdateURLs></Face></ClientUpdateData>";

TEST_F(CudSelectorTest, ParseCudFaceMatchAndLocation)
{
    ASSERT_TRUE(InitWith(kConfig));
    tinyxml2::XMLDocument doc;
    auto* root = Parse(
        doc, "<ClientUpdateData>"
             "<Face id=\"other\" askLoginURL=\"true\"><LoginURLs><URL>X</URL></LoginURLs></Face>"
             "<Face id=\"game\">"
             "<LoginURLs country=\"de, AT\"><URL>DE1</URL></LoginURLs>"
             "<LoginURLs><URL>ANY</URL></LoginURLs>"
             "<DataUpdateURLs><URL>D2</URL></DataUpdateURLs></Face>"
             "</ClientUpdateData>");
    CUDData out;
    ASSERT_TRUE(selector.ParseCUD(root, out, true, true));
    EXPECT_EQ(out.faceId, "game");
    EXPECT_TRUE(out.askLoginURL); // from the first Face
    EXPECT_EQ(out.LoginURLs, (std::vector<std::string>{"ANY"})); // country N/A
    EXPECT_EQ(out.DataUpdateURLs, (std::vector<std::string>{"D2"}));

    selector.RuntimeData().country = "at";
    ASSERT_TRUE(selector.ParseCUD(root, out, true, true));
    EXPECT_EQ(out.LoginURLs, (std::vector<std::string>{"DE1"}));

    // Without match id the first face is taken; a face without id on the way fails.
    ASSERT_TRUE(selector.ParseCUD(root, out, false, false));
    EXPECT_EQ(out.faceId, "other");
    tinyxml2::XMLDocument noId;
    auto* r2 = Parse(noId, "<C><Face><LoginURLs/></Face><Face id=\"game\"/></C>");
    EXPECT_FALSE(selector.ParseCUD(r2, out, true, false));
    EXPECT_FALSE(selector.ParseCUD(nullptr, out, false, false));
}

TEST_F(CudSelectorTest, RotationMergeReplaceAndCustomUrlTable)
{
    // One scripted session: each step is an operation and what must hold after it.
    PutFile(folder / u"CUD.dat", "<ClientUpdateData><Face id=\"game\"/><SelectedURL>B</SelectedURL>"
                                 "<Location country=\"DE\" city=\"\"/></ClientUpdateData>");
    ASSERT_TRUE(InitWith(kConfig, folder / u"CUD.dat"));
    EXPECT_EQ(selector.RuntimeData().country, "DE");
    struct Step {
        const char* op;
        const char* arg;
        bool result;
        const char* selected;
    } steps[] = {
        {"select", "", true, "B"},
        {"select", "", true, "C"},
        {"select", "", true, "A"},
        {"select", "", false, ""}, // depleted
        {"select", "", true, "A"}, // starts over
        {"custom", "B", false, "A"}, // already listed
        {"custom", "", false, "A"},
        {"custom", "N", true, "N"},
        {"select", "", false, "N"}, // blocked while a custom URL is pending
        {"accept", "", true, "N"},
        {"select", "", true, "A"}, // N counted one attempt: the next is after it
        {"custom", "M", true, "M"},
        {"drop", "", true, ""},
        {"select", "", true, "A"},
    };
    for (const Step& s : steps) {
        const std::string op = s.op;
        bool result = true;
        if (op == "select")
            result = selector.SelectServerURL();
        if (op == "custom")
            result = selector.SetCustomURL(s.arg);
        if (op == "accept")
            result = selector.AcceptCustomURL();
        if (op == "drop")
            selector.DropCustomURL();
        EXPECT_EQ(result, s.result) << op << " " << s.arg;
        EXPECT_EQ(selector.SelectedURL(), s.selected) << op << " " << s.arg;
    }
    EXPECT_EQ(selector.LoginURLs(), (std::vector<std::string>{"A", "B", "C", "N"}));
    EXPECT_NE(log.text.find("cannot select while custom URL is set"), std::string::npos);
    EXPECT_NE(log.text.find("URL already exist"), std::string::npos);
    EXPECT_NE(log.text.find("Selecting server URL: list depleted"), std::string::npos);
}

TEST_F(CudSelectorTest, SelectionStartsAtFirstWhenSelectedIsGone)
{
    ASSERT_TRUE(InitWith(kConfig));
    selector.RuntimeData().SelectedURL = "removed";
    EXPECT_TRUE(selector.SelectServerURL());
    EXPECT_EQ(selector.SelectedURL(), "A");
    std::string current = "B";
    int attempts = 0;
    std::vector<std::string> empty;
    EXPECT_FALSE(SelectNextURL(empty, current, attempts));
    EXPECT_TRUE(current.empty());
}

TEST_F(CudSelectorTest, InitReplacesAndMergesStoredFile)
{
    PutFile(folder / u"CUD.dat",
            "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>OLD</URL><URL>B</URL></LoginURLs>"
            "</Face><LastKnownGoodURL>B</LastKnownGoodURL></ClientUpdateData>");
    ASSERT_TRUE(
        InitWith("<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>A</URL></LoginURLs></Face>"
                 "<ReplaceURLs><Replace from=\"OLD\" to=\"NEW\"/></ReplaceURLs></ClientUpdateData>",
                 folder / u"CUD.dat"));
    EXPECT_EQ(selector.LoginURLs(), (std::vector<std::string>{"NEW", "B"}));
    EXPECT_EQ(selector.RuntimeData().LastKnownGoodURL, "B");
    EXPECT_NE(log.text.find("Replacing URLs in loaded CUD file... 1 URLs replaced/removed"),
              std::string::npos);
    EXPECT_NE(log.text.find("Updating inner CUD by loaded CUD file... URLs updated"),
              std::string::npos);
    // The placeholder server list replaces the configuration's list.
    CUrlSelector other;
    tinyxml2::XMLDocument doc;
    doc.Parse(kConfig);
    ASSERT_TRUE(other.InitCUD(doc.RootElement(), {"P1", "P2"}, u"", false));
    EXPECT_EQ(other.LoginURLs(), (std::vector<std::string>{"P1", "P2"}));
    CUrlSelector none;
    EXPECT_FALSE(none.InitCUD(nullptr, {}, u"", false));
}

TEST_F(CudSelectorTest, UpdateCudMergesOnlyNewDataOfOwnFace)
{
    ASSERT_TRUE(InitWith(kConfig));
    ASSERT_TRUE(selector.SaveCUDFile(false) == false); // no file path: nothing written
    EXPECT_FALSE(selector.UpdateCUD(""));
    EXPECT_FALSE(selector.UpdateCUD(
        "<ClientUpdateData><Face id=\"x\"><LoginURLs><URL>Q</URL></LoginURLs></Face>"
        "</ClientUpdateData>"));
    EXPECT_FALSE(selector.UpdateCUD(kConfig)); // same lists: "no new URLs"
    EXPECT_NE(log.text.find("no new URLs"), std::string::npos);
    EXPECT_TRUE(selector.UpdateCUD(
        "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>Z</URL></LoginURLs></Face>"
        "</ClientUpdateData>"));
    EXPECT_EQ(selector.LoginURLs(), (std::vector<std::string>{"Z"}));
    EXPECT_EQ(selector.DataUpdateURLs(), (std::vector<std::string>{"D1"}));
}

TEST_F(CudSelectorTest, SaveWritesCipherOrPlainAndLoadsBack)
{
    const std::u16string path = folder / u"CUD.dat";
    ASSERT_TRUE(InitWith(kConfig, path));
    ASSERT_TRUE(selector.SelectServerURL());
    ASSERT_TRUE(selector.SaveCUDFile(true));
    EXPECT_FALSE(selector.SaveCUDFile(true)); // "not modified"
    EXPECT_NE(log.text.find("Saving CUD file... not modified"), std::string::npos);

    const std::string cipher = GetFile(path);
    std::string xml;
    BuildCUDXml(xml, selector.Data(), selector.RuntimeData());
    EXPECT_EQ(cipher.size(), (xml.size() / 16 + 1) * 16);
    EXPECT_NE(cipher.compare(0, 7, "<Client"), 0);

    CUrlSelector reader;
    reader.SetCudKey(kKey);
    reader.InitCUD(nullptr, {"A"}, u"", false); // gives the reader no face id yet
    CUDData loaded;
    RTD runtime;
    {
        tinyxml2::XMLDocument doc;
        doc.Parse(kConfig);
        CUrlSelector r2;
        r2.SetCudKey(kKey);
        ASSERT_TRUE(r2.InitCUD(doc.RootElement(), {}, u"", false));
        ASSERT_TRUE(r2.LoadCUDFile(path, &loaded, &runtime));
    }
    EXPECT_EQ(loaded.LoginURLs, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(runtime.SelectedURL, "A");

    // A wrong key: the bytes are parsed unchanged and fail.
    CUrlSelector wrong;
    wrong.SetCudKey("FFEEDDCCBBAA99887766554433221100");
    RTD ignored;
    EXPECT_FALSE(wrong.LoadCUDFile(path, nullptr, &ignored));

    // Debug mode writes plain XML.
    CUrlSelector debug;
    tinyxml2::XMLDocument doc;
    doc.Parse(kConfig);
    debug.SetCudKey(kKey);
    ASSERT_TRUE(debug.InitCUD(doc.RootElement(), {}, path, true));
    ASSERT_TRUE(debug.SaveCUDFile(false));
    EXPECT_EQ(GetFile(path).compare(0, 17, "<ClientUpdateData"), 0);
}

TEST_F(CudSelectorTest, SaveKeepsRuntimeDataWrittenByAnotherProcess)
{
    const std::u16string path = folder / u"CUD.dat";
    ASSERT_TRUE(InitWith(kConfig, path, true));
    PutFile(path, "<ClientUpdateData><Face id=\"game\"/><Location country=\"FR\" city=\"PARIS\"/>"
                  "<LastKnownGoodURL>C</LastKnownGoodURL></ClientUpdateData>");
    ASSERT_TRUE(selector.SaveCUDFile(true));
    EXPECT_EQ(selector.RuntimeData().country, "FR");
    EXPECT_EQ(selector.RuntimeData().LastKnownGoodURL, "C");
    EXPECT_NE(log.text.find("Updating RTD... RTD updated"), std::string::npos);
    EXPECT_NE(GetFile(path).find("<Location country=\"FR\" city=\"PARIS\"/>"), std::string::npos);
}

TEST_F(CudSelectorTest, FailedWriteKeepsDataModifiedAndDebugDumps)
{
    ASSERT_TRUE(InitWith(kConfig, folder / u"no such folder\\CUD.dat", true));
    EXPECT_NE(log.text.find("\n--- initial CUD data ---\n"), std::string::npos);
    EXPECT_NE(log.text.find("\n--- end CUD data ---\n"), std::string::npos);
    EXPECT_FALSE(selector.SaveCUDFile(false));
    EXPECT_TRUE(selector.IsModified());
    EXPECT_NE(log.text.find("Saving CUD file... cannot open CUD file for writing"),
              std::string::npos);
    ASSERT_TRUE(selector.SelectServerURL());
    EXPECT_NE(log.text.find("Selecting server URL: A\n"), std::string::npos); // debug: the URL
}

TEST_F(CudSelectorTest, CudFileIsOldOrNewWhereverTheWriteStops)
{
    const std::u16string path = folder / u"CUD.dat";
    ASSERT_TRUE(InitWith(kConfig, path));
    ASSERT_TRUE(selector.SelectServerURL());
    ASSERT_TRUE(selector.SaveCUDFile(true));
    const std::string oldBytes = GetFile(path);
    std::unique_ptr<CUrlSelector> saver;
    std::unique_ptr<tinyxml2::XMLDocument> doc;
    const auto results = BytesAfterEachWriteCut(
        path, oldBytes,
        [&] {
            saver.reset(new CUrlSelector);
            doc.reset(new tinyxml2::XMLDocument);
            saver->SetCudKey(kKey);
            ASSERT_TRUE(saver->InitCUD(Parse(*doc, kConfig), {}, path, false));
            ASSERT_TRUE(saver->SetCustomURL("https://typed.example/"));
            ASSERT_TRUE(saver->AcceptCustomURL());
        },
        [&] { saver->SaveCUDFile(true); },
        [&] {
            // The chosen and the last good server stay readable.
            CUrlSelector reader;
            reader.SetCudKey(kKey);
            RTD runtime;
            EXPECT_TRUE(reader.LoadCUDFile(path, nullptr, &runtime));
            EXPECT_FALSE(runtime.SelectedURL.empty());
        });
    ExpectOldOrNew(results, oldBytes);
}

TEST_F(CudSelectorTest, CudFileReachesTheDiskBeforeItsName)
{
    // After a power cut a renamed file whose bytes never reached the disk would be empty.
    const std::u16string path = folder / u"CUD.dat";
    ASSERT_TRUE(InitWith(kConfig, path));
    LocalWriteFault journal;
    SetLocalWriteFaultForTest(&journal);
    const bool saved = selector.SaveCUDFile(false);
    SetLocalWriteFaultForTest(nullptr);
    ASSERT_TRUE(saved);
    EXPECT_EQ(journal.steps, (std::vector<std::string>{"create CUD.dat.tmp", "write CUD.dat.tmp",
                                                       "flush CUD.dat.tmp", "rename CUD.dat"}));
}

TEST_F(CudSelectorTest, DebugLogNamesUrlsWithTheirUserInfoMasked)
{
    ASSERT_TRUE(InitWith("<ClientUpdateData><Face id=\"game\"><LoginURLs>"
                         "<URL>http://player:Secret1@login.example/enter</URL></LoginURLs>"
                         "<DataUpdateURLs><URL>https://feed:Secret2@data.example:8443/</URL>"
                         "</DataUpdateURLs></Face></ClientUpdateData>",
                         u"", true));
    struct Case {
        const char* op;
        const char* logged; // the line the operation writes
    } cases[] = {
        {"select", "Selecting server URL: http://<redacted>@login.example/enter\n"},
        {"data", "Selecting update URL: https://<redacted>@data.example:8443/\n"},
        {"custom", "Setting custom URL: ftp://<redacted>@own.example/\n"},
        // the data dump after it, as XML text
        {"accept", "<URL>ftp://&lt;redacted&gt;@own.example/</URL>"},
    };
    for (const Case& c : cases) {
        const std::string op = c.op;
        bool result = false;
        if (op == "select")
            result = selector.SelectServerURL();
        if (op == "data")
            result = selector.SelectDataUpdateURL();
        if (op == "custom")
            result = selector.SetCustomURL("ftp://me:Secret3@own.example/");
        if (op == "accept")
            result = selector.AcceptCustomURL();
        EXPECT_TRUE(result) << op;
        EXPECT_NE(log.text.find(c.logged), std::string::npos) << op << "\n" << log.text;
    }
    EXPECT_NE(log.text.find("<SelectedURL>ftp://&lt;redacted&gt;@own.example/</SelectedURL>"),
              std::string::npos)
        << log.text;
    EXPECT_EQ(log.text.find("Secret"), std::string::npos) << log.text;
    // Only the log is masked: the selector still hands out the URL as configured.
    EXPECT_EQ(selector.LoginURLs().front(), "http://player:Secret1@login.example/enter");
    EXPECT_EQ(selector.SelectedURL(), "ftp://me:Secret3@own.example/");
}

TEST_F(CudSelectorTest, DebugLogOfReceivedDataMasksUserInfo)
{
    ASSERT_TRUE(InitWith(kConfig, u"", true));
    const std::string received = "<ClientUpdateData><Face id=\"game\"><LoginURLs>"
                                 "<URL>http://player:Secret4@new.example/enter</URL></LoginURLs>"
                                 "<DataUpdateURLs><URL>https://feed:Secret5@data.example/</URL>"
                                 "</DataUpdateURLs></Face></ClientUpdateData>";
    EXPECT_TRUE(selector.UpdateCUD(received));
    // The raw text as received, then the merged data: both masked.
    EXPECT_NE(log.text.find("--- incoming CUD data ---\n\n<ClientUpdateData><Face id=\"game\">"
                            "<LoginURLs><URL>http://<redacted>@new.example/enter</URL>"),
              std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("<URL>http://&lt;redacted&gt;@new.example/enter</URL>"),
              std::string::npos)
        << log.text;
    EXPECT_EQ(log.text.find("Secret"), std::string::npos) << log.text;
    EXPECT_EQ(selector.LoginURLs().front(), "http://player:Secret4@new.example/enter");
}

TEST_F(CudSelectorTest, StoredFileSuppliesTheListOnlyWhereNoneIsConfigured)
{
    const char kStored[] = "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>S1</URL>"
                           "<URL>S2</URL></LoginURLs></Face></ClientUpdateData>";
    const std::vector<std::string> stored = {"S1", "S2"};
    struct Case {
        const char* config; // null: no ClientUpdateData element
        std::vector<std::string> placeholders;
        bool withFile;
        bool initialised;
        std::vector<std::string> login;
    } cases[] = {
        // A configuration that relies on the stored file: the face without a list.
        {"<ClientUpdateData><Face id=\"game\"/></ClientUpdateData>", {}, true, true, stored},
        {"<ClientUpdateData><Face id=\"game\"><LoginURLs/><DataUpdateURLs><URL>D1</URL>"
         "</DataUpdateURLs></Face></ClientUpdateData>",
         {},
         true,
         true,
         stored},
        // The file's list replaces a configured one that differs.
        {"<ClientUpdateData><Face id=\"game\"/></ClientUpdateData>", {"P1"}, true, true, stored},
        {"<ClientUpdateData><Face id=\"game\"/></ClientUpdateData>", {"P1"}, false, true, {"P1"}},
        // No list anywhere.
        {"<ClientUpdateData><Face id=\"game\"/></ClientUpdateData>", {}, false, false, {}},
        // Without the configuration's face the file cannot be matched to this product.
        {nullptr, {}, true, false, {}},
    };
    PutFile(folder / u"CUD.dat", kStored);
    const std::u16string missing = folder / u"missing.dat";
    for (const Case& c : cases) {
        const std::string name = std::string(c.config ? c.config : "(none)") + " / " +
                                 std::to_string(c.placeholders.size()) + " / " +
                                 (c.withFile ? "file" : "no file");
        CUrlSelector fresh;
        LogCapture freshLog;
        fresh.SetLogging(true);
        fresh.SetLogFunction(&LogCapture::Write, &freshLog);
        tinyxml2::XMLDocument doc;
        const tinyxml2::XMLElement* element = c.config ? Parse(doc, c.config) : nullptr;
        EXPECT_EQ(fresh.InitCUD(element, c.placeholders, c.withFile ? folder / u"CUD.dat" : missing,
                                false),
                  c.initialised)
            << name << "\n"
            << freshLog.text;
        EXPECT_EQ(fresh.LoginURLs(), c.login) << name;
        EXPECT_EQ(fresh.SelectServerURL(), c.initialised) << name;
        if (c.initialised)
            EXPECT_EQ(fresh.SelectedURL(), c.login.front()) << name;
        else
            EXPECT_NE(freshLog.text.find("list of predefined server URLs is empty"),
                      std::string::npos)
                << freshLog.text;
        // The file is always read once the configuration parsed.
        EXPECT_NE(freshLog.text.find("Loading CUD file... "), std::string::npos) << name;
    }
}

TEST_F(CudSelectorTest, HttpsListsTakeNoOtherSchemeFromTheFileOrAnAnswer)
{
    const char kHttps[] = "<ClientUpdateData><Face id=\"game\"><LoginURLs>"
                          "<URL>https://a.example/</URL><URL>HTTPS://b.example/</URL></LoginURLs>"
                          "<DataUpdateURLs><URL>https://d.example/cud</URL></DataUpdateURLs>"
                          "</Face></ClientUpdateData>";
    PutFile(folder / u"CUD.dat",
            "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>http://evil.example/</URL>"
            "</LoginURLs><DataUpdateURLs><URL>http://evil.example/cud</URL></DataUpdateURLs>"
            "</Face></ClientUpdateData>");
    ASSERT_TRUE(InitWith(kHttps, folder / u"CUD.dat"));
    EXPECT_EQ(selector.LoginURLs(),
              (std::vector<std::string>{"https://a.example/", "HTTPS://b.example/"}));
    EXPECT_EQ(selector.DataUpdateURLs(), (std::vector<std::string>{"https://d.example/cud"}));
    EXPECT_NE(log.text.find("2 URLs refused: the configured list uses https only"),
              std::string::npos)
        << log.text;

    struct Answer {
        const char* login;
        const char* data;
        bool changed;
        std::vector<std::string> loginAfter;
        std::vector<std::string> dataAfter;
    } answers[] = {
        {"<URL>http://evil.example/</URL>",
         "<URL>http://evil.example/cud</URL>",
         false,
         {"https://a.example/", "HTTPS://b.example/"},
         {"https://d.example/cud"}},
        {"<URL>ftp://evil.example/</URL><URL>evil.example</URL>",
         "",
         false,
         {"https://a.example/", "HTTPS://b.example/"},
         {"https://d.example/cud"}},
        // Only the https entries of an answer count.
        {"<URL>http://evil.example/</URL><URL>https://c.example/</URL>",
         "<URL>Http://evil.example/cud</URL><URL>https://e.example/cud</URL>",
         true,
         {"https://c.example/"},
         {"https://e.example/cud"}},
    };
    for (const Answer& a : answers) {
        const std::string text = std::string("<ClientUpdateData><Face id=\"game\"><LoginURLs>") +
                                 a.login + "</LoginURLs><DataUpdateURLs>" + a.data +
                                 "</DataUpdateURLs></Face></ClientUpdateData>";
        EXPECT_EQ(selector.UpdateCUD(text), a.changed) << text;
        EXPECT_EQ(selector.LoginURLs(), a.loginAfter) << text;
        EXPECT_EQ(selector.DataUpdateURLs(), a.dataAfter) << text;
    }

    // A list configured with another scheme, or with mixed ones, takes what the answer gives;
    // the rule is per list.
    const char* others[] = {
        "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>http://a.example/</URL></LoginURLs>"
        "<DataUpdateURLs><URL>https://d.example/cud</URL></DataUpdateURLs></Face>"
        "</ClientUpdateData>",
        "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>https://a.example/</URL>"
        "<URL>http://b.example/</URL></LoginURLs>"
        "<DataUpdateURLs><URL>https://d.example/cud</URL></DataUpdateURLs></Face>"
        "</ClientUpdateData>",
    };
    for (const char* config : others) {
        CUrlSelector open;
        tinyxml2::XMLDocument doc;
        ASSERT_TRUE(open.InitCUD(Parse(doc, config), {}, u"", false));
        EXPECT_TRUE(open.UpdateCUD(
            "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>http://new.example/</URL>"
            "</LoginURLs><DataUpdateURLs><URL>http://new.example/cud</URL></DataUpdateURLs>"
            "</Face></ClientUpdateData>"))
            << config;
        EXPECT_EQ(open.LoginURLs(), (std::vector<std::string>{"http://new.example/"})) << config;
        EXPECT_EQ(open.DataUpdateURLs(), (std::vector<std::string>{"https://d.example/cud"}))
            << config;
    }
    // The placeholders' list counts as configured.
    CUrlSelector placed;
    tinyxml2::XMLDocument doc;
    ASSERT_TRUE(placed.InitCUD(Parse(doc, "<ClientUpdateData><Face id=\"game\"/>"
                                          "</ClientUpdateData>"),
                               {"https://p.example/"}, u"", false));
    EXPECT_FALSE(placed.UpdateCUD("<ClientUpdateData><Face id=\"game\"><LoginURLs>"
                                  "<URL>http://new.example/</URL></LoginURLs></Face>"
                                  "</ClientUpdateData>"));
    EXPECT_EQ(placed.LoginURLs(), (std::vector<std::string>{"https://p.example/"}));
}

TEST_F(CudSelectorTest, ShortWriteIsLoggedAsAWriteFailure)
{
#ifdef _WIN32
    GTEST_SKIP() << "a short write is forced with a file size limit, which only POSIX has";
#else
    const std::u16string path = folder / u"CUD.dat";
    ASSERT_TRUE(InitWith(kConfig, path));
    struct rlimit before;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    struct rlimit small = before;
    small.rlim_cur = 16;
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool saved = selector.SaveCUDFile(false);
    setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(saved);
    EXPECT_TRUE(selector.IsModified());
    EXPECT_NE(log.text.find("Saving CUD file... CUD file writing failed"), std::string::npos)
        << log.text;
    EXPECT_FALSE(LocalFileExists(path));
    EXPECT_FALSE(LocalFileExists(path + u".tmp"));
    EXPECT_TRUE(selector.SaveCUDFile(false)); // without the limit the same data is written
#endif
}

TEST_F(CudSelectorTest, PlainAndShortFiles)
{
    ASSERT_TRUE(InitWith(kConfig));
    const std::u16string path = folder / u"CUD.dat";
    RTD runtime;
    PutFile(path, "<Client"); // fewer than 8 bytes: parsed unchanged, fails
    EXPECT_FALSE(selector.LoadCUDFile(path, nullptr, &runtime));
    PutFile(path, "");
    EXPECT_FALSE(selector.LoadCUDFile(path, nullptr, &runtime));
    EXPECT_FALSE(selector.LoadCUDFile(folder / u"missing.dat", nullptr, &runtime));
    EXPECT_NE(log.text.find("Loading CUD file... cannot open CUD file"), std::string::npos);
    PutFile(path, "<ClientUpdateData><SelectedURL>S</SelectedURL></ClientUpdateData>");
    EXPECT_TRUE(selector.LoadCUDFile(path, nullptr, &runtime));
    EXPECT_EQ(runtime.SelectedURL, "S");
}

// Outside reference: files made and read by `openssl enc`.
TEST_F(CudSelectorTest, OpensslMadeFileLoadsAndOursDecipherWithOpenssl)
{
    if (!CanRunHostTools() || std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl cannot be run from this build (Windows program)";
    ASSERT_TRUE(InitWith(kConfig));
    const std::string dir = folder.native();
    const std::string plain = dir + "/in.xml";
    PutFile(folder / u"in.xml",
            "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>OS1</URL></LoginURLs></Face>"
            "<SelectedURL>OS1</SelectedURL></ClientUpdateData>");
    const std::string enc = "openssl enc -aes-128-ecb -nosalt -K " + std::string(kKey) + " -in " +
                            plain + " -out " + dir + "/CUD.dat";
    ASSERT_EQ(std::system(enc.c_str()), 0);
    CUDData data;
    RTD runtime;
    ASSERT_TRUE(selector.LoadCUDFile(folder / u"CUD.dat", &data, &runtime));
    EXPECT_EQ(data.LoginURLs, (std::vector<std::string>{"OS1"}));
    EXPECT_EQ(runtime.SelectedURL, "OS1");

    CUrlSelector writer;
    writer.SetCudKey(kKey);
    tinyxml2::XMLDocument doc;
    doc.Parse(kConfig);
    ASSERT_TRUE(writer.InitCUD(doc.RootElement(), {}, folder / u"ours.dat", false));
    ASSERT_TRUE(writer.SaveCUDFile(false));
    const std::string dec = "openssl enc -d -aes-128-ecb -nosalt -K " + std::string(kKey) +
                            " -in " + dir + "/ours.dat -out " + dir + "/ours.xml";
    ASSERT_EQ(std::system(dec.c_str()), 0);
    std::string expected;
    BuildCUDXml(expected, writer.Data(), writer.RuntimeData());
    EXPECT_EQ(GetFile(folder / u"ours.xml"), expected);
}

} // namespace
