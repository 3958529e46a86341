/*
 * Holds the server lists of one face and the operations on them: reading them from XML, replacing
 * or merging addresses, filtering by scheme and printing the result as XML. ParseReplaceURLs
 * produces the rules that ApplyReplaceURLs later runs over both lists. BuildCUDXml joins the lists
 * with the run-time data, leaving out what is not to be stored.
 */
#include "update/data/cud_data.h"

#include <algorithm>
#include <tinyxml2.h>

#include "foundation/xml_query.h"
#include "foundation/xml_tab_printer.h"

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Rules run in order on the changing list, so a to b followed by b to c turns a into c. Each rule
// touches only the first match and counts once.
int ApplyRulesToList(const ReplaceRules& rules, std::vector<std::string>& list)
{
    int applied = 0;
    for (const ReplaceRule& rule : rules) {
        auto it = std::find(list.begin(), list.end(), rule.from);
        if (it == list.end())
            continue;
        // An empty target means removal. A target already in the list also removes the match, to
        // avoid a duplicate: with a to b, the list a, b becomes just b.
        if (rule.to.empty() || Contains(list, rule.to)) {
            list.erase(it);
        } else {
            *it = rule.to;
        }
        ++applied;
    }
    return applied;
}

bool TakeListWhenNewer(const std::vector<std::string>& other, std::vector<std::string>& own)
{
    // An empty list from the other side never clears the own one; "newer" here means only
    // non-empty and different.
    if (other.empty() || other == own)
        return false;
    own = other;
    return true;
}

void PrintList(CXmlTabPrinter& printer, const char* name, const std::vector<std::string>& urls)
{
    if (urls.empty())
        return;
    printer.OpenElement(name);
    for (const std::string& url : urls) {
        printer.OpenElement("URL");
        printer.PushText(url.c_str());
        printer.CloseElement();
    }
    printer.CloseElement();
}

bool IsHttpsUrl(const std::string& url)
{
    static const char kScheme[] = "https://";
    // The array's size includes the terminating zero, so 8 characters are compared.
    const size_t length = sizeof kScheme - 1;
    if (url.size() < length)
        return false;
    for (size_t i = 0; i < length; ++i) {
        char c = url[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
        if (c != kScheme[i])
            return false;
    }
    return true;
}

} // namespace

bool AllHttpsUrls(const std::vector<std::string>& urls)
{
    // all_of is true for an empty range, hence the separate test for an empty list.
    return !urls.empty() && std::all_of(urls.begin(), urls.end(), IsHttpsUrl);
}

int DropNonHttpsUrls(std::vector<std::string>& urls)
{
    const size_t before = urls.size();
    urls.erase(std::remove_if(urls.begin(), urls.end(),
                              [](const std::string& url) { return !IsHttpsUrl(url); }),
               urls.end());
    return static_cast<int>(before - urls.size());
}

int CUDData::ApplyReplaceURLs(const ReplaceRules& rules)
{
    if (rules.empty())
        return 0;
    return ApplyRulesToList(rules, LoginURLs) + ApplyRulesToList(rules, DataUpdateURLs);
}

bool CUDData::Merge(const CUDData& other)
{
    if (faceId != other.faceId)
        return false;
    // The flag can be switched on by a merge but not off, and it does not affect the return value.
    if (other.askLoginURL)
        askLoginURL = true;
    bool changed = TakeListWhenNewer(other.LoginURLs, LoginURLs);
    // The call stands left of the || so that it runs even when the login list has already changed.
    changed = TakeListWhenNewer(other.DataUpdateURLs, DataUpdateURLs) || changed;
    return changed;
}

bool ReadURLList(const tinyxml2::XMLElement* element, std::vector<std::string>& list)
{
    list.clear();
    if (!element)
        return false;
    // Only the first element must be named URL; later siblings are read whatever their name.
    for (const tinyxml2::XMLElement* url = element->FirstChildElement("URL"); url;
         url = url->NextSiblingElement()) {
        std::string text;
        if (XmlGetText(url, text) && !text.empty())
            list.push_back(text);
    }
    return !list.empty();
}

bool ParseReplaceURLs(const tinyxml2::XMLElement* element, ReplaceRules& rules)
{
    rules.clear();
    const tinyxml2::XMLElement* block =
        element ? element->FirstChildElement("ReplaceURLs") : nullptr;
    if (!block)
        return false;
    for (const tinyxml2::XMLElement* rule = block->FirstChildElement("Replace"); rule;
         rule = rule->NextSiblingElement()) {
        ReplaceRule r;
        if (!XmlGetAttributeString(rule, "from", r.from) || r.from.empty())
            continue;
        XmlGetAttributeString(rule, "to", r.to);
        // A rule from a URL to itself must not get through: ApplyRulesToList would find the target
        // already in the list and erase the URL.
        if (r.from == r.to)
            continue;
        rules.push_back(r);
    }
    return !rules.empty();
}

void SplitCommaList(const std::string& value, std::vector<std::string>& list)
{
    list.clear();
    // The cut comes before the splitting, so a piece that crosses the 255-character limit is kept
    // shortened.
    std::string area = value.substr(0, 255);
    for (char& c : area) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    size_t start = 0;
    // After the last piece start becomes size + 1, which ends the loop. For example, " de,EN ,,de"
    // gives DE and EN: the empty piece and the repeat are dropped.
    while (start <= area.size()) {
        size_t end = area.find(',', start);
        if (end == std::string::npos)
            end = area.size();
        std::string piece = area.substr(start, end - start);
        const size_t first = piece.find_first_not_of(" \t");
        const size_t last = piece.find_last_not_of(" \t");
        piece = first == std::string::npos ? std::string() : piece.substr(first, last - first + 1);
        if (!piece.empty() && !Contains(list, piece))
            list.push_back(piece);
        start = end + 1;
    }
}

// Without a face id `out` is left unchanged.
bool BuildCUDXml(std::string& out, const CUDData& data, const RTD& runtime)
{
    if (data.faceId.empty())
        return false;
    CXmlTabPrinter printer;
    printer.OpenElement("ClientUpdateData");
    printer.OpenElement("Face");
    printer.PushAttribute("id", data.faceId.c_str());
    if (data.askLoginURL)
        printer.PushAttribute("askLoginURL", "true");
    // PrintList writes no element at all for an empty list.
    PrintList(printer, "LoginURLs", data.LoginURLs);
    PrintList(printer, "DataUpdateURLs", data.DataUpdateURLs);
    printer.CloseElement();
    printer.OpenElement("Location");
    printer.PushAttribute("country", runtime.country.c_str());
    printer.PushAttribute("city", runtime.city.c_str());
    printer.CloseElement();
    if (!runtime.SelectedURL.empty()) {
        printer.OpenElement("SelectedURL");
        printer.PushText(runtime.SelectedURL.c_str());
        printer.CloseElement();
    }
    if (!runtime.LastKnownGoodURL.empty()) {
        printer.OpenElement("LastKnownGoodURL");
        printer.PushText(runtime.LastKnownGoodURL.c_str());
        printer.CloseElement();
    }
    // Closes ClientUpdateData, so Location and the two single URLs are siblings of Face.
    printer.CloseElement();
    // The printer's size counts the terminating zero, which does not belong in the string.
    out.assign(printer.CStr(), printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    return true;
}
