#pragma once

#include <cstdint>
#include <string>

namespace tinyxml2 {
class XMLElement;
}

// Result kinds of XmlFindByPath.
enum XmlPathKind {
    xpkElement = 0, // the path ended at an element, or stopped at an empty segment
    xpkLookup = 1, // the last step looked an element up (trailing "/", or nothing found)
    xpkAttribute = 2, // the last segment is "@name"
    xpkText = 3, // the last segment is exactly "text()"
};

// Walks path segment by segment from start. segStart/segEnd delimit the last segment examined
// (segEnd points at the "/" after it or at the terminating NUL). A caller accepts a result only
// when the element is not null, the kind is the expected one and *segEnd is the NUL.
const tinyxml2::XMLElement* XmlFindByPath(const tinyxml2::XMLElement* start, const char* path,
                                          int& kind, const char*& segStart, const char*& segEnd);
tinyxml2::XMLElement* XmlFindByPath(tinyxml2::XMLElement* start, const char* path, int& kind,
                                    const char*& segStart, const char*& segEnd);

// The callers' acceptance rule in one step: path must end in "text()" (resp. "@name") and
// reach an element with a text (resp. that attribute). Null otherwise.
const char* XmlFindPathText(const tinyxml2::XMLElement* start, const char* path);
const char* XmlFindPathAttribute(const tinyxml2::XMLElement* start, const char* path);

// Element readers. Each reads the decoded text; on failure the output is left unchanged.
bool XmlGetText(const tinyxml2::XMLElement* element, std::string& out);
bool XmlQueryText(const tinyxml2::XMLElement* element, const char*& out);
bool XmlGetTextInt(const tinyxml2::XMLElement* element, int& out);
bool XmlGetAttribute(const tinyxml2::XMLElement* element, const char* name, const char*& out);
bool XmlGetAttributeString(const tinyxml2::XMLElement* element, const char* name, std::string& out);
bool XmlQueryBool(const tinyxml2::XMLElement* element, const char* name, bool& out);
bool XmlQueryInt(const tinyxml2::XMLElement* element, const char* name, int& out);
bool XmlQueryPair(const tinyxml2::XMLElement* element, const char* name, int& first, int& second);
bool XmlQueryColor(const tinyxml2::XMLElement* element, const char* name, uint32_t& out);

// Length-exact conversions (length -1: up to the NUL). Output written only on success.
bool XmlTextToBool(const char* text, int length, bool& out);
bool XmlTextToInt(const char* text, int length, int& out);
bool XmlTextToPair(const char* text, int length, int& first, int& second);
// "r,g,b" -> 0x00BBGGRR, each component & 0xFF.
bool XmlTextToColor(const char* text, int length, uint32_t& out);
