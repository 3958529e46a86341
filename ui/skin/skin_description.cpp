/*
 * Reads a skin's XML description into plain structures and answers attribute lookups that can fall
 * back on a named profile. The profiles element found by ReadSkinLayout can be given to
 * FindSkinProfile, and the profile that returns goes into the SkinAttribute, SkinChild and
 * SkinQuery functions, which ask the element first. Profiles, forms and steps are kept as pointers
 * into the parsed document, so the document must outlive the layout.
 */
#include "ui/skin/skin_description.h"

#include "foundation/xml_query.h"

#include <tinyxml2.h>

#include <cstdio>

using tinyxml2::XMLElement;

namespace {

const XMLElement* PathElement(const XMLElement* root, const char* path)
{
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const XMLElement* element = XmlFindByPath(root, path, kind, segStart, segEnd);
    if (element == nullptr || kind != xpkElement || segEnd == nullptr || *segEnd != '\0')
        return nullptr;
    return element;
}

} // namespace

// A value out of range is replaced by the default, not moved to the nearest limit: -1 and 300 both
// give kDefaultAlphaSense, while 0 and 255 are kept.
int ClampAlphaSense(int value)
{
    return value < 0 || value > 255 ? kDefaultAlphaSense : value;
}

// Unlike ClampAlphaSense, this moves a value out of range to the nearer limit.
int ClampTimerElapse(int value)
{
    if (value < kMinTimerElapse)
        return kMinTimerElapse;
    if (value > kMaxTimerElapse)
        return kMaxTimerElapse;
    return value;
}

// Returns -1 when the layout is complete, else the code of the first required part that is
// missing. The parts are read in order: after sleNoSteps the region and animation are already
// filled in, while after sleNoRegion both still have their defaults. A missing animation is no
// error.
int ReadSkinLayout(const XMLElement* root, SkinLayout& layout)
{
    layout = SkinLayout();
    if (root == nullptr)
        return sleNoRegion;
    layout.profiles = root->FirstChildElement("profiles");

    const XMLElement* region = PathElement(root, "common/region");
    if (region == nullptr)
        return sleNoRegion;
    XmlQueryBool(region, "useAlpha", layout.region.useAlpha);
    // Read into a local first, so that the field changes only when the attribute was read, and
    // then only to a clamped value.
    int sense = kDefaultAlphaSense;
    if (XmlQueryInt(region, "alphaSense", sense))
        layout.region.alphaSense = ClampAlphaSense(sense);

    const XMLElement* animation = PathElement(root, "common/animation");
    if (animation != nullptr) {
        layout.animation.present = true;
        XmlQueryBool(animation, "use", layout.animation.use);
        int elapse = kMinTimerElapse;
        if (XmlQueryInt(animation, "timerElapse", elapse))
            layout.animation.timerElapse = ClampTimerElapse(elapse);
    }

    layout.forms = root->FirstChildElement("forms");
    if (layout.forms == nullptr)
        return sleNoSteps;
    // Steps are taken in document order; their "num" attribute plays no part here and is read
    // separately by ReadStepNumber.
    for (const XMLElement* step = layout.forms->FirstChildElement("step"); step != nullptr;
         step = step->NextSiblingElement("step"))
        layout.steps.push_back(step);
    if (layout.steps.empty())
        return sleNoSteps;
    return -1;
}

SkinCommonAttributes ReadSkinCommonAttributes(const XMLElement* element)
{
    SkinCommonAttributes common;
    if (element == nullptr)
        return common;
    // None of these results is checked, so an element that lacks some or all of the attributes is
    // not an error.
    XmlQueryPair(element, "pt", common.x, common.y);
    XmlQueryPair(element, "size", common.width, common.height);
    XmlGetAttributeString(element, "func", common.func);
    XmlQueryBool(element, "visible", common.visible);
    return common;
}

bool ReadStepNumber(const XMLElement* step, int& num)
{
    return step != nullptr && XmlQueryInt(step, "num", num);
}

std::vector<std::pair<int, int>> ReadSizeVariants(const XMLElement* step, int imageWidth,
                                                  int imageHeight)
{
    std::vector<std::pair<int, int>> variants;
    if (step == nullptr)
        return variants;
    // The names size0, size1 and so on are tried until one gives no pair, so a gap ends the
    // search: with size0 and size2 only size0 is seen. A pair that does not fit the image is
    // skipped without ending it: for a 100 x 50 image, size0 of 200 x 50 is dropped and size1 of
    // 80 x 40 is kept.
    for (int n = 0;; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "size%d", n);
        int width = 0;
        int height = 0;
        if (!XmlQueryPair(step, name, width, height))
            break;
        if (width > imageWidth || height > imageHeight || width < 1 || height < 1)
            continue;
        variants.emplace_back(width, height);
    }
    return variants;
}

// The value of the "profile" attribute serves as a tag name: profile="round" finds the first
// <round> child of profiles. Null means that no profile applies, and the lookups that follow then
// use the element alone.
const XMLElement* FindSkinProfile(const XMLElement* profiles, const XMLElement* element)
{
    if (profiles == nullptr || element == nullptr)
        return nullptr;
    const char* name = element->Attribute("profile");
    if (name == nullptr || *name == '\0')
        return nullptr;
    return profiles->FirstChildElement(name);
}

// Presence decides, not content: an attribute that is empty on the element still hides the
// profile's value.
const char* SkinAttribute(const XMLElement* element, const XMLElement* profile, const char* name)
{
    const char* value = element != nullptr ? element->Attribute(name) : nullptr;
    if (value == nullptr && profile != nullptr)
        value = profile->Attribute(name);
    return value;
}

// The child is taken whole from one side. When the element has it, the profile's child of that
// name is not consulted, even for attributes the element's child lacks.
const XMLElement* SkinChild(const XMLElement* element, const XMLElement* profile, const char* name)
{
    const XMLElement* child = element != nullptr ? element->FirstChildElement(name) : nullptr;
    if (child == nullptr && profile != nullptr)
        child = profile->FirstChildElement(name);
    return child;
}

// The profile is asked whenever the query on the element returns false, and the result is false
// only when both do. The int, pair and color versions work the same way.
bool SkinQueryBool(const XMLElement* element, const XMLElement* profile, const char* name,
                   bool& out)
{
    return XmlQueryBool(element, name, out) || XmlQueryBool(profile, name, out);
}

bool SkinQueryInt(const XMLElement* element, const XMLElement* profile, const char* name, int& out)
{
    return XmlQueryInt(element, name, out) || XmlQueryInt(profile, name, out);
}

bool SkinQueryPair(const XMLElement* element, const XMLElement* profile, const char* name,
                   int& first, int& second)
{
    return XmlQueryPair(element, name, first, second) || XmlQueryPair(profile, name, first, second);
}

bool SkinQueryColor(const XMLElement* element, const XMLElement* profile, const char* name,
                    uint32_t& out)
{
    return XmlQueryColor(element, name, out) || XmlQueryColor(profile, name, out);
}

// When neither side has the attribute, out is left as it was, so a caller can preset a default. An
// empty attribute counts as found and empties out.
bool SkinQueryString(const XMLElement* element, const XMLElement* profile, const char* name,
                     std::string& out)
{
    const char* value = SkinAttribute(element, profile, name);
    if (value == nullptr)
        return false;
    out = value;
    return true;
}
