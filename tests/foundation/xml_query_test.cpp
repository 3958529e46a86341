#include "foundation/xml_query.h"
#include "foundation/xml_tab_printer.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <climits>
#include <cstring>
#include <string>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

class XmlPathTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(doc.Parse("<root><a x=\"1\"><b>bee</b><c/></a><d>dee</d></root>"),
                  tinyxml2::XML_SUCCESS);
        root = doc.RootElement();
    }
    XMLDocument doc;
    XMLElement* root = nullptr;
};

struct PathCase {
    const char* path;
    const char* element; // name of the element returned, or null
    int kind; // -1: left as the caller set it
    int segEnd; // offset of the segment end in the path, -1: not checked
};

} // namespace

TEST_F(XmlPathTest, PathKindsAndSegmentEnds)
{
    const PathCase cases[] = {
        {"", nullptr, -1, -1},
        {"/a", nullptr, xpkElement, 0},
        {"a", "a", xpkElement, 1},
        {"a/b", "b", xpkElement, 3},
        {"a//b", "a", xpkElement, 2},
        {"a/", "a", xpkLookup, 1},
        {"a/z", nullptr, xpkLookup, 3},
        {"z/b", nullptr, xpkLookup, 1},
        {"@x", nullptr, xpkAttribute, 2},
        {"a/@x", "a", xpkAttribute, 4},
        {"a/@x/b", "a", xpkAttribute, 4},
        {"a/b/text()", "b", xpkText, 10},
        {"text()", nullptr, xpkText, 6},
        {"a/text()x", nullptr, xpkLookup, 9},
        {"a/Text()", nullptr, xpkLookup, 8},
        {"d/text()/x", "d", xpkText, 8},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.path);
        int kind = -1;
        const char* segStart = nullptr;
        const char* segEnd = nullptr;
        const XMLElement* e = XmlFindByPath(root, c.path, kind, segStart, segEnd);
        if (c.element) {
            ASSERT_NE(e, nullptr);
            EXPECT_STREQ(e->Name(), c.element);
        } else {
            EXPECT_EQ(e, nullptr);
        }
        EXPECT_EQ(kind, c.kind);
        if (c.segEnd >= 0) {
            ASSERT_NE(segEnd, nullptr);
            EXPECT_EQ(segEnd - c.path, c.segEnd);
        }
    }
}

TEST_F(XmlPathTest, SegmentStartNamesTheAttribute)
{
    int kind = 0;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const char* path = "a/@x";
    ASSERT_NE(XmlFindByPath(root, path, kind, segStart, segEnd), nullptr);
    EXPECT_EQ(std::string(segStart, segEnd), "@x");
    EXPECT_EQ(*segEnd, '\0');
}

TEST_F(XmlPathTest, OverlongSegmentIsNotFound)
{
    std::string name(300, 'n');
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    EXPECT_EQ(XmlFindByPath(root, name.c_str(), kind, segStart, segEnd), nullptr);
    EXPECT_EQ(kind, xpkLookup);
}

TEST_F(XmlPathTest, CallerRuleHelpers)
{
    EXPECT_STREQ(XmlFindPathText(root, "a/b/text()"), "bee");
    EXPECT_STREQ(XmlFindPathAttribute(root, "a/@x"), "1");
    EXPECT_EQ(XmlFindPathAttribute(root, "a/@x/b"), nullptr); // special segment not last
    EXPECT_EQ(XmlFindPathAttribute(root, "a/@y"), nullptr);
    EXPECT_EQ(XmlFindPathText(root, "a/c/text()"), nullptr); // no text
    EXPECT_EQ(XmlFindPathText(root, "a/b"), nullptr); // wrong kind
    EXPECT_EQ(XmlFindPathText(nullptr, "a/b/text()"), nullptr);
}

TEST(XmlReaderTest, DecodedTextAndLengths)
{
    XMLDocument doc;
    ASSERT_EQ(doc.Parse("<r a=\"a&amp;b\" n=\"1&#48;\" t=\"tru\" f=\"True\" p=\"3,-4\" "
                        "c=\"300,0,-1\" hx=\"0x1F\" big=\"99999999999\">line1\r\nline2</r>"),
              tinyxml2::XML_SUCCESS);
    const XMLElement* r = doc.RootElement();

    std::string s;
    ASSERT_TRUE(XmlGetAttributeString(r, "a", s));
    EXPECT_EQ(s, "a&b");
    int n = 0;
    EXPECT_TRUE(XmlQueryInt(r, "n", n));
    EXPECT_EQ(n, 10);
    EXPECT_TRUE(XmlQueryInt(r, "hx", n));
    EXPECT_EQ(n, 31);
    EXPECT_TRUE(XmlQueryInt(r, "big", n));
    EXPECT_EQ(n, INT_MAX);

    bool b = false;
    EXPECT_TRUE(XmlQueryBool(r, "t", b));
    EXPECT_TRUE(b);
    b = false;
    EXPECT_FALSE(XmlQueryBool(r, "f", b));
    EXPECT_FALSE(b); // unchanged
    EXPECT_FALSE(XmlQueryBool(r, "missing", b));

    int first = 0, second = 0;
    EXPECT_TRUE(XmlQueryPair(r, "p", first, second));
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, -4);
    uint32_t colour = 0;
    EXPECT_TRUE(XmlQueryColor(r, "c", colour));
    EXPECT_EQ(colour, 0xFF002Cu); // red 300 & 0xFF = 44, blue -1 & 0xFF = 255

    ASSERT_TRUE(XmlGetText(r, s));
    EXPECT_EQ(s, "line1\nline2");
    const char* text = nullptr;
    ASSERT_TRUE(XmlQueryText(r, text));
    EXPECT_EQ(std::strlen(text), 11u);

    const char* attribute = nullptr;
    EXPECT_FALSE(XmlGetAttribute(r, "A", attribute)); // names are case-sensitive
    EXPECT_EQ(attribute, nullptr);
}

TEST(XmlReaderTest, ElementTextIsTheFirstChildOnly)
{
    XMLDocument doc;
    ASSERT_EQ(doc.Parse("<r><e1>12</e1><e2><x/>7</e2><e3/><e4><![CDATA[<raw>]]></e4>"
                        "<e5> 12</e5><e6>12 </e6></r>"),
              tinyxml2::XML_SUCCESS);
    const XMLElement* r = doc.RootElement();
    int n = -1;
    EXPECT_TRUE(XmlGetTextInt(r->FirstChildElement("e1"), n));
    EXPECT_EQ(n, 12);
    n = -1;
    EXPECT_FALSE(XmlGetTextInt(r->FirstChildElement("e2"), n));
    EXPECT_FALSE(XmlGetTextInt(r->FirstChildElement("e3"), n));
    EXPECT_EQ(n, -1);
    EXPECT_TRUE(XmlGetTextInt(r->FirstChildElement("e5"), n));
    EXPECT_FALSE(XmlGetTextInt(r->FirstChildElement("e6"), n));
    std::string s = "unchanged";
    EXPECT_FALSE(XmlGetText(r->FirstChildElement("e3"), s));
    EXPECT_EQ(s, "unchanged");
    EXPECT_TRUE(XmlGetText(r->FirstChildElement("e4"), s));
    EXPECT_EQ(s, "<raw>");
    EXPECT_FALSE(XmlGetText(nullptr, s));
}

TEST(XmlConversionTest, Bool)
{
    struct Case {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true},     {"0", true, false},      {"t", false, false},
        {"", true, true},      {"true", true, true},    {"tru", true, true},
        {"fals", true, false}, {"false", true, false},  {"True", false, false},
        {"yes", false, false}, {"truex", false, false}, {"2", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        bool out = !c.value;
        bool preset = out;
        EXPECT_EQ(XmlTextToBool(c.text, -1, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : preset);
    }
    bool out = false;
    EXPECT_TRUE(XmlTextToBool("1xyz", 1, out)); // length counts, not the NUL
    EXPECT_TRUE(out);
}

TEST(XmlConversionTest, Int)
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"", true, 0},
        {"12", true, 12},
        {" 12", true, 12},
        {"12 ", false, 0},
        {"0x1F", true, 31},
        {"0X10", true, 16},
        {"0x10", true, 16},
        {"-0x10", false, 0},
        {"-12", true, -12},
        {"+7", true, 7},
        {"99999999999", true, INT_MAX},
        {"-99999999999", true, INT_MIN},
        {"0xFFFFFFFFFF", true, INT_MAX},
        {"abc", false, 0},
        {"1.5", false, 0},
        {"010", true, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int out = 12345;
        EXPECT_EQ(XmlTextToInt(c.text, -1, out), c.ok);
        EXPECT_EQ(out, c.ok ? c.value : 12345);
    }
    int out = 0;
    EXPECT_TRUE(XmlTextToInt("42abc", 2, out));
    EXPECT_EQ(out, 42);
    EXPECT_FALSE(XmlTextToInt("4\0"
                              "2",
                              3, out)); // an embedded NUL ends the parse early
}

TEST(XmlConversionTest, PairAndColor)
{
    int a = 1, b = 2;
    EXPECT_TRUE(XmlTextToPair("10,-20", -1, a, b));
    EXPECT_EQ(a, 10);
    EXPECT_EQ(b, -20);
    a = 1;
    b = 2;
    EXPECT_FALSE(XmlTextToPair("10 ,20", -1, a, b));
    EXPECT_FALSE(XmlTextToPair("10,20 ", -1, a, b));
    EXPECT_FALSE(XmlTextToPair("10", -1, a, b));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);

    uint32_t colour = 7;
    EXPECT_TRUE(XmlTextToColor("255,128,0", -1, colour));
    EXPECT_EQ(colour, 0x80FFu);
    EXPECT_TRUE(XmlTextToColor("300,0,-1", -1, colour));
    EXPECT_EQ(colour, 0xFF002Cu);
    colour = 7;
    EXPECT_FALSE(XmlTextToColor("255,128", -1, colour));
    EXPECT_FALSE(XmlTextToColor("255,128,0 ", -1, colour));
    EXPECT_FALSE(XmlTextToColor("255;128;0", -1, colour));
    EXPECT_EQ(colour, 7u);
}

TEST(XmlPrinterTest, IndentsWithOneTabPerLevel)
{
    XMLDocument doc;
    ASSERT_EQ(doc.Parse("<a><b><c>x</c></b></a>"), tinyxml2::XML_SUCCESS);
    CXmlTabPrinter printer;
    doc.Print(&printer);
    EXPECT_STREQ(printer.CStr(), "<a>\n\t<b>\n\t\t<c>x</c>\n\t</b>\n</a>\n");
}
