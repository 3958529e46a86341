// The skin description reader over arbitrary XML: layout, pages, variants, profiles.
#include "ui/skin/skin_description.h"
#include "ui/skin/skin_ids.h"

#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument document;
    if (document.Parse(text.c_str(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    SkinLayout layout;
    // Only a result of -1 lets the walk go on; with any other value the layout is not used.
    if (ReadSkinLayout(document.RootElement(), layout) != -1)
        return 0;
    // The steps are elements owned by document, which is declared before layout and so outlives
    // these pointers.
    for (const tinyxml2::XMLElement* step : layout.steps) {
        int num = 0;
        ReadStepNumber(step, num);
        ReadSizeVariants(step, 800, 600);
        for (const tinyxml2::XMLElement* child = step->FirstChildElement(); child != nullptr;
             child = child->NextSiblingElement()) {
            // Every direct child is read whatever its tag name, so the attribute readers also meet
            // elements of unexpected kinds.
            SkinCommonAttributes common = ReadSkinCommonAttributes(child);
            FuncNameToId(common.func);
            // The profile is looked up per child and handed on with it, so each query below gets
            // both the element and its profile.
            const tinyxml2::XMLElement* profile = FindSkinProfile(layout.profiles, child);
            int x = 0;
            int y = 0;
            SkinQueryPair(child, profile, "offset", x, y);
            uint32_t color = 0;
            SkinQueryColor(child, profile, "fontColor", color);
            SkinChild(child, profile, "fontN");
        }
    }
    return 0;
}
