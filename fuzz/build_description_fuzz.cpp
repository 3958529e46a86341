// Build description reader over arbitrary text: the new and the previous reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tinyxml2.h>

#include "update/data/build_description.h"

// The first byte chooses the options and the rest is the XML text, so the mutator can vary both;
// an empty input has no option byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    BuildDescriptionOptions options;
    // Bit 0 picks the platform and bit 1 add-package mode: a first byte of 3 gives platform 2 with
    // the mode on.
    options.platform = (data[0] & 1) ? 2 : 1;
    options.addPackageMode = (data[0] & 2) != 0;
    options.language = "en";
    options.addSet = {u"add.pkg"};
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data + 1), size - 1) != tinyxml2::XML_SUCCESS)
        return 0;
    BuildDescription description;
    ReadBuildDescription(document.RootElement(), options, description);
    FileMap previous;
    ReadPreviousBuildDescription(document.RootElement(), options, previous);
    return 0;
}
