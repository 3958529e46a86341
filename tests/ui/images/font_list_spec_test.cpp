/*
 * Parses short XML snippets and checks what ReadFontListSpec takes from their attributes. Names
 * and sizes are lists split at '|', and an attribute missing on the element is looked up on an
 * optional fallback element. A call succeeds only when both a face name and a size are found. The
 * two helpers that split the lists and read the numbers are checked directly at the end.
 */
#include "ui/images/font_list_spec.h"

#include <tinyxml2.h>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// The document owns the elements, so the pointers are valid only while this object lives. Each
// test keeps it in scope until the spec has been read.
struct Parsed {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* element = nullptr;
    const tinyxml2::XMLElement* fallback = nullptr;

    explicit Parsed(const char* xml)
    {
        // EXPECT rather than ASSERT, since ASSERT returns from the function and cannot be used in
        // a constructor.
        EXPECT_EQ(doc.Parse(xml), tinyxml2::XML_SUCCESS) << xml;
        element = doc.FirstChildElement("e");
        fallback = doc.FirstChildElement("profile");
    }
};

TEST(FontListSpecTest, SmallestSizeIsTheMinimumOfHundredAndEverySize)
{
    // Sizes compare as signed numbers with 100 as the starting value: "-12|-14" gives -14, while
    // "120" gives 100 because no size is below it.
    const struct {
        const char* sizes;
        int smallest;
    } cases[] = {
        {"-12|-14", -14}, {"14|16", 14}, {"120", 100}, {"100", 100}, {"16|-9|200", -9},
    };
    for (const auto& c : cases) {
        const std::string xml = std::string("<e fontName=\"A|B|C\" fontSize=\"") + c.sizes + "\"/>";
        Parsed p(xml.c_str());
        FontListSpec spec;
        ASSERT_TRUE(ReadFontListSpec(p.element, nullptr, spec)) << c.sizes;
        EXPECT_EQ(spec.smallestSize, c.smallest) << c.sizes;
    }
}

TEST(FontListSpecTest, OneFontPerNameWithTheFirstSizeForMissingOnes)
{
    Parsed p("<e fontName=\"DejaVu Sans|Tahoma|SimSun\" fontSize=\"-13|-15\" fontBold=\"700\" "
             "fontItalic=\"1\" fontUnderline=\"true\" fontUpCase=\"upper\"/>");
    FontListSpec spec;
    ASSERT_TRUE(ReadFontListSpec(p.element, nullptr, spec));
    EXPECT_EQ(spec.faceNames, (std::vector<std::string>{"DejaVu Sans", "Tahoma", "SimSun"}));
    EXPECT_EQ(spec.sizes, (std::vector<int>{-13, -15}));
    EXPECT_EQ(spec.HeightOf(0), -13);
    EXPECT_EQ(spec.HeightOf(1), -15);
    // Three names but two sizes: index 2 has no size of its own and takes the first one, -13, not
    // the last.
    EXPECT_EQ(spec.HeightOf(2), -13);
    EXPECT_EQ(spec.weight, 700);
    EXPECT_TRUE(spec.italic);
    EXPECT_TRUE(spec.underline);
    EXPECT_EQ(spec.caseMode, kFontCaseUpper);
}

TEST(FontListSpecTest, DefaultsAndCaseModes)
{
    // The match is exact: another letter case or a trailing space gives kFontCaseNone, the same as
    // no attribute.
    const struct {
        const char* upCase; // null: attribute absent
        int mode;
    } cases[] = {
        {nullptr, kFontCaseNone},  {"upper", kFontCaseUpper}, {"lower", kFontCaseLower},
        {"Upper", kFontCaseNone},  {"LOWER", kFontCaseNone},  {"", kFontCaseNone},
        {"upper ", kFontCaseNone},
    };
    for (const auto& c : cases) {
        std::string xml = "<e fontName=\"A\" fontSize=\"12\"";
        if (c.upCase != nullptr)
            xml += std::string(" fontUpCase=\"") + c.upCase + "\"";
        xml += "/>";
        Parsed p(xml.c_str());
        FontListSpec spec;
        ASSERT_TRUE(ReadFontListSpec(p.element, nullptr, spec)) << xml;
        EXPECT_EQ(spec.caseMode, c.mode) << xml;
        EXPECT_EQ(spec.weight, 0);
        EXPECT_FALSE(spec.italic);
        EXPECT_FALSE(spec.underline);
    }
}

TEST(FontListSpecTest, AttributesMissingOnTheElementComeFromTheFallback)
{
    tinyxml2::XMLDocument doc;
    // Two top-level elements in one document. The fallback works per attribute: names and case
    // mode come from the profile, while sizes and weight 700 on the element replace the profile's
    // -11 and 400.
    ASSERT_EQ(doc.Parse("<profile fontName=\"P1|P2\" fontSize=\"-11\" fontBold=\"400\" "
                        "fontUpCase=\"lower\"/>"
                        "<e fontSize=\"-20|-22\" fontBold=\"700\"/>"),
              tinyxml2::XML_SUCCESS);
    const tinyxml2::XMLElement* element = doc.FirstChildElement("e");
    const tinyxml2::XMLElement* profile = doc.FirstChildElement("profile");
    FontListSpec spec;
    ASSERT_TRUE(ReadFontListSpec(element, profile, spec));
    EXPECT_EQ(spec.faceNames, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(spec.sizes, (std::vector<int>{-20, -22}));
    EXPECT_EQ(spec.weight, 700);
    EXPECT_EQ(spec.caseMode, kFontCaseLower);

    // Without a fallback the element alone lacks a face name.
    EXPECT_FALSE(ReadFontListSpec(element, nullptr, spec));
}

TEST(FontListSpecTest, FailsWithoutNamesOrSizes)
{
    const char* cases[] = {
        "<e fontSize=\"12\"/>",
        "<e fontName=\"A\"/>",
        "<e fontName=\"\" fontSize=\"12\"/>",
        "<e fontName=\"A\" fontSize=\"\"/>",
        "<e/>",
    };
    for (const char* xml : cases) {
        Parsed p(xml);
        FontListSpec spec;
        // A marker value: still finding 123 after the call shows that a failed read wrote nothing
        // to the weight.
        spec.weight = 123;
        EXPECT_FALSE(ReadFontListSpec(p.element, nullptr, spec)) << xml;
        EXPECT_EQ(spec.weight, 123) << "output untouched on failure";
    }
    FontListSpec spec;
    EXPECT_FALSE(ReadFontListSpec(nullptr, nullptr, spec));
}

TEST(FontListSpecTest, SplittingAndDecimalReading)
{
    EXPECT_TRUE(SplitFontList("").empty());
    EXPECT_EQ(SplitFontList("A"), (std::vector<std::string>{"A"}));
    // Empty parts are kept, so three separators give four parts. Empty text is the exception and
    // gives no part at all.
    EXPECT_EQ(SplitFontList("A||B|"), (std::vector<std::string>{"A", "", "B", ""}));

    // Leading blanks and a sign are accepted, reading stops at the first non-digit, text without
    // digits gives 0, and values beyond the int range stick at its ends.
    const struct {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},
        {"-14", -14},
        {"+7", 7},
        {"  9px", 9},
        {"px", 0},
        {"", 0},
        {"-", 0},
        {"1 2", 1},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FontSizeValue(c.text), c.value) << "'" << c.text << "'";
}

} // namespace
