// Client update data from a data-update server, CUD.dat deciphering and the comma lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <tinyxml2.h>

#include "update/data/url_selector.h"

namespace {

const char kConfig[] =
    "<ClientUpdateData><Face id=\"game\"><LoginURLs><URL>http://a/</URL></LoginURLs>"
    "</Face></ClientUpdateData>";

} // namespace

// The same bytes are used in turn as an update answer, as ciphered text, as a comma list and, when
// they parse, as an XML tree.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument config;
    config.Parse(kConfig);
    CUrlSelector selector;
    selector.SetCudKey("00112233445566778899AABBCCDDEEFF");
    // The configuration and the key are fixed, so each run starts from the same selector setup and
    // only the input varies.
    if (!selector.InitCUD(config.RootElement(), {}, u"", false))
        return 0;
    selector.RuntimeData().country = "DE";
    selector.UpdateCUD(text);
    selector.SelectServerURL();
    std::string plain;
    selector.DecryptCUD(text, plain);
    std::vector<std::string> list;
    SplitCommaList(text, list);
    CUDData parsed;
    tinyxml2::XMLDocument document;
    // The rules come from the same root as the data and are applied before BuildCUDXml, so the
    // writer works on URLs that have already been through replacement.
    if (document.Parse(text.data(), text.size()) == tinyxml2::XML_SUCCESS) {
        selector.ParseCUD(document.RootElement(), parsed, false, true);
        ReplaceRules rules;
        ParseReplaceURLs(document.RootElement(), rules);
        parsed.ApplyReplaceURLs(rules);
        std::string xml;
        BuildCUDXml(xml, parsed, selector.RuntimeData());
    }
    return 0;
}
