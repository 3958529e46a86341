// The skin description read into plain values: layout errors, clamps, size variants, profiles.
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_types.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <string>
#include <utility>
#include <vector>

using tinyxml2::XMLDocument;
using tinyxml2::XMLElement;

namespace {

// Owns the XML document for one test case. The element pointers handed out by Root() and reached
// from it belong to the document, so a Parsed object must outlive every pointer taken from it.
struct Parsed {
    XMLDocument document;
    // EXPECT rather than ASSERT, because an ASSERT returns from its function and cannot be used in
    // a constructor. A case with broken XML is reported here, but the test then goes on with
    // whatever Root() gives.
    explicit Parsed(const std::string& xml)
    {
        EXPECT_EQ(document.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
    }
    const XMLElement* Root() const { return document.RootElement(); }
};

} // namespace

// Each row pairs a skin with the code ReadSkinLayout returns and the number of steps it collects.
// The code -1 means success. Element names are matched by case, so "Step" does not count as a
// step, and the last row shows that a step without num is still collected and a foreign element
// between steps is passed over.
TEST(SkinDescription, LayoutErrors)
{
    struct Case {
        const char* xml;
        int result;
        size_t steps;
    };
    const Case cases[] = {
        // common/region is checked before forms.
        {"<skin><forms><step num='1'/></forms></skin>", sleNoRegion, 0},
        {"<skin><common/><forms><step num='1'/></forms></skin>", sleNoRegion, 0},
        {"<skin><region/><forms><step num='1'/></forms></skin>", sleNoRegion, 0},
        {"<skin><common><region/></common></skin>", sleNoSteps, 0},
        {"<skin><common><region/></common><forms/></skin>", sleNoSteps, 0},
        // Only shared elements, no step.
        {"<skin><common><region/></common><forms><text_caption/><sprite_stepbg/></forms></skin>",
         sleNoSteps, 0},
        {"<skin><common><region/></common><forms><Step num='1'/></forms></skin>", sleNoSteps, 0},
        {"<skin><common><region/></common><forms><step/><x/><step num='2'/></forms></skin>", -1, 2},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.xml);
        SkinLayout layout;
        EXPECT_EQ(ReadSkinLayout(parsed.Root(), layout), c.result) << c.xml;
        EXPECT_EQ(layout.steps.size(), c.steps) << c.xml;
    }
    // A null root gives the same error as a root without common/region.
    SkinLayout layout;
    EXPECT_EQ(ReadSkinLayout(nullptr, layout), sleNoRegion);
}

// An alphaSense outside 0 to 255 falls back to the default 50 instead of moving to the nearest
// limit: 300 and -1 both give 50, while 0 and 255 are kept. timerElapse is clamped instead: 3
// becomes 10 and 100000 becomes 5000.
TEST(SkinDescription, RegionAndAnimationSettings)
{
    struct Case {
        const char* common;
        bool useAlpha;
        int alphaSense;
        // Kept apart from animationUse, since an empty animation element is present but not in
        // use.
        bool animationPresent;
        bool animationUse;
        int timerElapse;
    };
    const Case cases[] = {
        {"<region/>", false, 50, false, false, 10},
        {"<region useAlpha='true' alphaSense='128'/>", true, 128, false, false, 10},
        {"<region useAlpha='1' alphaSense='300'/>", true, 50, false, false, 10},
        {"<region alphaSense='-1'/>", false, 50, false, false, 10},
        {"<region alphaSense='255'/>", false, 255, false, false, 10},
        {"<region alphaSense='0'/>", false, 0, false, false, 10},
        {"<region/><animation/>", false, 50, true, false, 10},
        {"<region/><animation use='true' timerElapse='3'/>", false, 50, true, true, 10},
        {"<region/><animation use='true' timerElapse='100000'/>", false, 50, true, true, 5000},
        {"<region/><animation use='true' timerElapse='40'/>", false, 50, true, true, 40},
        {"<region/><animation use='false' timerElapse='40'/>", false, 50, true, false, 40},
    };
    for (const Case& c : cases) {
        // Every row needs a region and the step added here, otherwise the layout would end in an
        // error before its settings could be compared.
        std::string xml = std::string("<skin><common>") + c.common +
                          "</common><forms><step num='1'/></forms></skin>";
        Parsed parsed(xml);
        SkinLayout layout;
        ASSERT_EQ(ReadSkinLayout(parsed.Root(), layout), -1) << xml;
        EXPECT_EQ(layout.region.useAlpha, c.useAlpha) << xml;
        EXPECT_EQ(layout.region.alphaSense, c.alphaSense) << xml;
        EXPECT_EQ(layout.animation.present, c.animationPresent) << xml;
        EXPECT_EQ(layout.animation.use, c.animationUse) << xml;
        EXPECT_EQ(layout.animation.timerElapse, c.timerElapse) << xml;
    }
}

// The whole value must be a number: '3x' is refused, although a scanf-style read would accept its
// leading 3. Negative numbers are valid.
TEST(SkinDescription, StepNumber)
{
    struct Case {
        const char* xml;
        bool ok;
        int num;
    };
    const Case cases[] = {
        {"<step num='3'/>", true, 3},
        {"<step num='-2'/>", true, -2},
        {"<step num='x'/>", false, 0},
        {"<step num='3x'/>", false, 0},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.xml);
        int num = 0;
        EXPECT_EQ(ReadStepNumber(parsed.Root(), num), c.ok) << c.xml;
        // On failure only the return value is checked; what num then holds is not fixed by this
        // test.
        if (c.ok) {
            EXPECT_EQ(num, c.num) << c.xml;
        }
    }
}

// Reading goes through size0, size1 and so on, and ends at the first missing or malformed one,
// while a well-formed size out of range is only skipped. Each side must be at least 1 and at most
// the given limit: 800,600 just fits, 10,601 is one too high and 0,300 has no width.
TEST(SkinDescription, SizeVariants)
{
    using Sizes = std::vector<std::pair<int, int>>;
    struct Case {
        const char* xml;
        Sizes sizes;
    };
    const Case cases[] = {
        {"<step/>", {}},
        {"<step size0='400,300'/>", {{400, 300}}},
        // The second missing: the third is not read.
        {"<step size0='400,300' size2='200,100'/>", {{400, 300}}},
        // Too wide for 800x600: skipped, the next still read.
        {"<step size0='800,600' size1='5000,300' size2='200,100'/>", {{800, 600}, {200, 100}}},
        {"<step size0='0,300' size1='10,601' size2='1,1'/>", {{1, 1}}},
        // Malformed stops the reading.
        {"<step size0='400' size1='200,100'/>", {}},
        {"<step size0='400,300' size1='a,b' size2='200,100'/>", {{400, 300}}},
    };
    for (const Case& c : cases) {
        Parsed parsed(c.xml);
        EXPECT_EQ(ReadSizeVariants(parsed.Root(), 800, 600), c.sizes) << c.xml;
    }
}

TEST(SkinDescription, CommonAttributesNeverFromProfile)
{
    // The profile sets all the common attributes to values unlike the element's. The element
    // leaves out func and visible, so an empty func and visible being true can only be the
    // defaults.
    Parsed parsed("<skin><profiles><p pt='9,9' size='9,9' func='next' visible='false'"
                  " color='1,2,3'/></profiles>"
                  "<text profile='p' pt='10,20' size='30,40'/></skin>");
    const XMLElement* profiles = parsed.Root()->FirstChildElement("profiles");
    const XMLElement* text = parsed.Root()->FirstChildElement("text");
    SkinCommonAttributes common = ReadSkinCommonAttributes(text);
    EXPECT_EQ(common.x, 10);
    EXPECT_EQ(common.y, 20);
    EXPECT_EQ(common.width, 30);
    EXPECT_EQ(common.height, 40);
    EXPECT_EQ(common.func, "");
    EXPECT_TRUE(common.visible);
    const XMLElement* profile = FindSkinProfile(profiles, text);
    ASSERT_NE(profile, nullptr);
    uint32_t color = 0;
    EXPECT_TRUE(SkinQueryColor(text, profile, "color", color));
    // Red is in the lowest byte, as in a COLORREF: 1,2,3 gives 0x030201. Colour, unlike the common
    // attributes, does come from the profile.
    EXPECT_EQ(color, 0x030201u);
}

TEST(SkinDescription, ProfileLookup)
{
    // A profile is found by its tag name, here blue; its name attribute is just another value to
    // inherit.
    Parsed parsed("<skin><profiles><blue offset='1,2' flag='true' name='profile'>"
                  "<fontN fontName='P'/></blue></profiles>"
                  "<a profile='blue' offset='5,6'/><b profile='blue' name='own'><fontN/></b>"
                  "<c profile='missing' offset='7,8'/><d/><e profile='blue' offset='x'/></skin>");
    const XMLElement* root = parsed.Root();
    const XMLElement* profiles = root->FirstChildElement("profiles");
    struct Case {
        const char* element;
        bool hasProfile;
        bool pairOk;
        int x;
        int y;
        const char* name;
        bool childFromProfile;
    };
    const Case cases[] = {
        {"a", true, true, 5, 6, "profile", true},
        {"b", true, true, 1, 2, "own", false},
        {"c", false, true, 7, 8, nullptr, false},
        {"d", false, false, 0, 0, nullptr, false},
        // A value that does not parse on the element falls back to the profile's.
        {"e", true, true, 1, 2, "profile", true},
    };
    for (const Case& c : cases) {
        const XMLElement* element = root->FirstChildElement(c.element);
        const XMLElement* profile = FindSkinProfile(profiles, element);
        EXPECT_EQ(profile != nullptr, c.hasProfile) << c.element;
        // Reset for each row, so that row d can expect 0,0 after a query that finds no value.
        int x = 0;
        int y = 0;
        EXPECT_EQ(SkinQueryPair(element, profile, "offset", x, y), c.pairOk) << c.element;
        EXPECT_EQ(x, c.x) << c.element;
        EXPECT_EQ(y, c.y) << c.element;
        const char* name = SkinAttribute(element, profile, "name");
        if (c.name == nullptr) {
            EXPECT_EQ(name, nullptr) << c.element;
        } else {
            EXPECT_STREQ(name, c.name) << c.element;
        }
        // Only the profile's fontN has a fontName, so finding one proves where the child came
        // from. Rows marked false do not check the child.
        const XMLElement* child = SkinChild(element, profile, "fontN");
        if (c.childFromProfile) {
            EXPECT_NE(child->Attribute("fontName"), nullptr) << c.element;
        }
    }
    // Without a profiles element no lookup succeeds.
    EXPECT_EQ(FindSkinProfile(nullptr, root->FirstChildElement("a")), nullptr);
}
