/*
 * Picks the download a run begins with and pulls the terms text out of a licence answer, working
 * only on its arguments.
 */
#include "launcher/first_downloads/first_downloads.h"

#include <tinyxml2.h>

#include "foundation/path_rules.h"
#include "foundation/xml_query.h"

FirstRequest ChooseFirstRequest(bool ucrtPresent, RunMode mode, bool singlePageMode)
{
    // This test comes first, so KB wins over the mode and the page mode.
    if (!ucrtPresent)
        return FirstRequest::KB;
    if (mode == rmInstall && !singlePageMode)
        return FirstRequest::License;
    return FirstRequest::UpdateXml;
}

bool ExtractLicenseText(const char* body, size_t size, std::string& text)
{
    tinyxml2::XMLDocument document(true, tinyxml2::PRESERVE_WHITESPACE);
    if (!body || size == 0 || document.Parse(body, size) != tinyxml2::XML_SUCCESS)
        return false;
    const tinyxml2::XMLElement* root = document.RootElement();
    const char* found = root ? XmlFindPathText(root, "LICENSE/text()") : nullptr;
    if (!found || !*found)
        return false;
    std::string result = found;
    ReplaceAll(result, "<br/>", "\n");
    ReplaceAll(result, "&nbsp;", " ");
    // Assigned only here, so a false return leaves the caller's string as it was.
    text = result;
    return true;
}
