// XmlFindByPath and the value conversions over arbitrary input: the first line is a path,
// the rest a document; the conversions also run on the raw bytes with explicit lengths.
#include <tinyxml2.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/xml_query.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string input(reinterpret_cast<const char*>(data), size);
    // The conversions take at most the first 64 bytes with an explicit length, so they meet
    // embedded NULs and text that does not stop at a terminator.
    int length = static_cast<int>(size < 64 ? size : 64);
    bool b = false;
    int i = 0, j = 0;
    uint32_t colour = 0;
    XmlTextToBool(input.data(), length, b);
    XmlTextToInt(input.data(), length, i);
    XmlTextToPair(input.data(), length, i, j);
    XmlTextToColor(input.data(), length, colour);

    // Input without a newline exercises the conversions alone.
    size_t newline = input.find('\n');
    if (newline == std::string::npos)
        return 0;
    std::string path = input.substr(0, newline);
    std::string text = input.substr(newline + 1);
    tinyxml2::XMLDocument doc;
    if (doc.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS)
        return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const tinyxml2::XMLElement* found = XmlFindByPath(root, path.c_str(), kind, segStart, segEnd);
    // A segment end must point into the path or at its terminating NUL, which is why path.size()
    // itself is allowed; a null segEnd is let through.
    if (segEnd && (segEnd < path.c_str() || segEnd > path.c_str() + path.size()))
        __builtin_trap();
    XmlFindPathText(root, path.c_str());
    XmlFindPathAttribute(root, path.c_str());
    // Starts at the element found, or at the root when there is none, and goes down through first
    // children only, so the number of rounds is bounded by the nesting depth.
    for (const tinyxml2::XMLElement* e = found ? found : root; e; e = e->FirstChildElement()) {
        std::string s;
        const char* p = nullptr;
        XmlGetText(e, s);
        XmlQueryText(e, p);
        XmlGetTextInt(e, i);
        // Names are taken from the element's own attributes, so the readers get past the name
        // lookup and reach the value conversions.
        for (const tinyxml2::XMLAttribute* a = e->FirstAttribute(); a; a = a->Next()) {
            XmlGetAttributeString(e, a->Name(), s);
            XmlQueryBool(e, a->Name(), b);
            XmlQueryInt(e, a->Name(), i);
            XmlQueryPair(e, a->Name(), i, j);
            XmlQueryColor(e, a->Name(), colour);
        }
    }
    return 0;
}
