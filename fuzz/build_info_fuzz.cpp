// The build description as the launcher receives it: the update archive body (ZIP or RAR) through
// the launcher's own extraction, then the checker's two readings of the text it gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tinyxml2.h>

#include "launcher/build_info/build_info.h"
#include "update/data/build_description.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text;
    if (!ExtractUpdateXml(data, size, text) || text.empty())
        return 0;
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    BuildDescriptionOptions options;
    options.language = "en";
    options.addSet = {u"add.pkg"};
    BuildDescription description;
    ReadBuildDescription(document.RootElement(), options, description);
    FileMap previous;
    ReadPreviousBuildDescription(document.RootElement(), options, previous);
    return 0;
}
