#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

// The skin description (the theme's config.xml) read into plain values: the part of building the
// wizard that needs no window. The window side (skin_form_win, dialog_win) builds GDI objects
// from these values.

// Integer codes thrown when the skin cannot be built.
enum SkinLoadError : int {
    sleNoRegion = 0, // common/region missing
    sleNoSteps = 1, // forms missing or without a step
    slePageFailed = 3, // a page failed to load (no integer num)
    sleNoWindow = 4, // a control's window does not exist after creation
};

const int kDefaultAlphaSense = 50;
const int kMinTimerElapse = 10;
const int kMaxTimerElapse = 5000;

struct SkinRegionSettings {
    bool useAlpha = false;
    int alphaSense = kDefaultAlphaSense;
};

struct SkinAnimationSettings {
    bool present = false; // common/animation is an element
    bool use = false;
    int timerElapse = kMinTimerElapse;
};

struct SkinLayout {
    const tinyxml2::XMLElement* profiles = nullptr;
    const tinyxml2::XMLElement* forms = nullptr;
    SkinRegionSettings region;
    SkinAnimationSettings animation;
    std::vector<const tinyxml2::XMLElement*> steps; // in document order
};

// Reads what CDialog::LoadSkin needs before it builds pages. Returns -1 when the layout is
// usable, else the SkinLoadError (0 before 1).
int ReadSkinLayout(const tinyxml2::XMLElement* root, SkinLayout& layout);

int ClampAlphaSense(int value);
int ClampTimerElapse(int value);

// pt, size, func, visible: read from the object's own element, never from a profile.
struct SkinCommonAttributes {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    std::string func;
    bool visible = true;
};
SkinCommonAttributes ReadSkinCommonAttributes(const tinyxml2::XMLElement* element);

// A page's num: false when missing or not an integer (the page then fails, error 3).
bool ReadStepNumber(const tinyxml2::XMLElement* step, int& num);

// Size variants "size0", "size1", ...: reading stops at the first missing or malformed one; one
// wider or higher than the image, or below 1 in either direction, is skipped.
std::vector<std::pair<int, int>> ReadSizeVariants(const tinyxml2::XMLElement* step, int imageWidth,
                                                  int imageHeight);

// ---- Profiles: every attribute a control reads beyond the common ones comes from its element,
// else from the child of `profiles` named by its `profile` attribute.

// The profile element of a control element, or null (no profiles, no attribute, no such child).
const tinyxml2::XMLElement* FindSkinProfile(const tinyxml2::XMLElement* profiles,
                                            const tinyxml2::XMLElement* element);
// The attribute's value from the element, else from the profile; null when neither has it.
const char* SkinAttribute(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                          const char* name);
// The first child element of that name of the element, else of the profile.
const tinyxml2::XMLElement* SkinChild(const tinyxml2::XMLElement* element,
                                      const tinyxml2::XMLElement* profile, const char* name);

// Typed queries with the profile fallback: the element's value is used when the element has the
// attribute and it parses; otherwise the profile's. False (output unchanged) when neither gives one.
bool SkinQueryBool(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                   const char* name, bool& out);
bool SkinQueryInt(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                  const char* name, int& out);
bool SkinQueryPair(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                   const char* name, int& first, int& second);
bool SkinQueryColor(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                    const char* name, uint32_t& out);
bool SkinQueryString(const tinyxml2::XMLElement* element, const tinyxml2::XMLElement* profile,
                     const char* name, std::string& out);
