/*
 * Finds elements, attributes and text in a tinyxml2 tree by slash-separated paths, and turns their
 * text into booleans, integers, pairs and colours. The path walk reports where it stopped and what
 * kind of segment it met; the text and attribute lookups accept only the kind they need. The typed
 * getters fetch a string first and pass it with length -1, meaning up to its NUL, to the matching
 * text parser. Results come back through reference parameters, which the getters and parsers write
 * only when they return true.
 */
#include "foundation/xml_query.h"

#include <tinyxml2.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

using tinyxml2::XMLElement;
using tinyxml2::XMLNode;

namespace {

const size_t kMaxSegment = 255;

// The segment lies inside a longer path and has no NUL of its own, so it is copied before the
// lookup. One longer than the buffer counts as not found.
const XMLElement* FindChild(const XMLElement* parent, const char* name, size_t length)
{
    if (!parent || length > kMaxSegment)
        return nullptr;
    char buffer[kMaxSegment + 1];
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return parent->FirstChildElement(buffer);
}

// Text of the first child node when that child is text (CDATA included).
const char* ElementText(const XMLElement* element)
{
    if (!element)
        return nullptr;
    const XMLNode* child = element->FirstChild();
    // A comment or an element ahead of the text makes this null: <a><!--c-->5</a> has no text
    // here.
    if (!child || !child->ToText())
        return nullptr;
    return child->Value();
}

int TextLength(const char* text, int length)
{
    return length < 0 ? static_cast<int>(std::strlen(text)) : length;
}

// strtol with a 32-bit clamp (long is 64-bit on some hosts).
long ClampedStrtol(const char* text, char** end, int base)
{
    errno = 0;
    // Out of range input saturates in strtoll, so the clamps below catch it too: 99999999999
    // becomes INT32_MAX instead of failing.
    long long value = std::strtoll(text, end, base);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<long>(value);
}

// Parsing must stop exactly at text + length; the text must not hold a NUL before that.
bool EndsAt(const char* text, int length, const char* end)
{
    return end == text + length;
}

// A copy of the text bounded by length (the whole text when length is negative) so the parse
// cannot read past it; length becomes the copy's length. False without text.
bool BoundedCopy(const char* text, int& length, std::string& copy)
{
    if (!text)
        return false;
    // The cast to int can turn the length of a huge text negative, hence the second test.
    length = TextLength(text, length);
    if (length < 0)
        return false;
    copy.assign(text, static_cast<size_t>(length));
    return true;
}

} // namespace

// Walks down one child per segment, taking the first child of that name. "a/b/@id" looks up a,
// then b, and stops with b as the result, kind xpkAttribute and the segment bounds around "@id".
// Until a child has been found there is no current element, so a path that starts with "@id" or
// "text()" returns null rather than the start element. A null or empty path leaves kind and the
// bounds as the caller set them.
const XMLElement* XmlFindByPath(const XMLElement* start, const char* path, int& kind,
                                const char*& segStart, const char*& segEnd)
{
    const XMLElement* current = nullptr;
    if (!path || *path == '\0')
        return current;
    const char* p = path;
    for (;;) {
        const char* end = p;
        while (*end != '\0' && *end != '/')
            ++end;
        segStart = p;
        segEnd = end;
        size_t length = static_cast<size_t>(end - p);
        // An empty segment ends the walk at the element reached so far: "a//b" returns a, and
        // segEnd points at the second slash, not at the end of the path.
        if (length == 0) {
            kind = xpkElement;
            return current;
        }
        if (*p == '@') {
            kind = xpkAttribute;
            return current;
        }
        if (length == 6 && std::memcmp(p, "text()", 6) == 0) {
            kind = xpkText;
            return current;
        }
        kind = xpkLookup;
        const XMLElement* next = FindChild(current ? current : start, p, length);
        if (!next)
            return nullptr;
        current = next;
        if (*end == '\0') {
            // An empty segment at the path's end tells the caller that nothing is left unresolved.
            segStart = end;
            kind = xpkElement;
            return current;
        }
        p = end + 1;
        if (*p == '\0')
            return current; // trailing "/": kind stays 1
    }
}

XMLElement* XmlFindByPath(XMLElement* start, const char* path, int& kind, const char*& segStart,
                          const char*& segEnd)
{
    // Casting const away is sound because the result lies below start, which the caller passed as
    // non-const.
    return const_cast<XMLElement*>(
        XmlFindByPath(static_cast<const XMLElement*>(start), path, kind, segStart, segEnd));
}

const char* XmlFindPathText(const XMLElement* start, const char* path)
{
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const XMLElement* element = XmlFindByPath(start, path, kind, segStart, segEnd);
    // The segment must also be the last one, so "a/text()/b" gives null.
    if (!element || kind != xpkText || !segEnd || *segEnd != '\0')
        return nullptr;
    return ElementText(element);
}

const char* XmlFindPathAttribute(const XMLElement* start, const char* path)
{
    int kind = -1;
    const char* segStart = nullptr;
    const char* segEnd = nullptr;
    const XMLElement* element = XmlFindByPath(start, path, kind, segStart, segEnd);
    if (!element || kind != xpkAttribute || !segEnd || *segEnd != '\0')
        return nullptr;
    // Skips the '@'. The name can be passed on without a copy because the test above made sure it
    // runs to the path's NUL.
    return element->Attribute(segStart + 1);
}

bool XmlGetText(const XMLElement* element, std::string& out)
{
    const char* text = ElementText(element);
    if (!text)
        return false;
    out = text;
    return true;
}

// Hands out a pointer into the tree instead of a copy, so it is usable only while the text node
// lives and stays unchanged.
bool XmlQueryText(const XMLElement* element, const char*& out)
{
    const char* text = ElementText(element);
    if (!text)
        return false;
    out = text;
    return true;
}

bool XmlGetTextInt(const XMLElement* element, int& out)
{
    const char* text = ElementText(element);
    return text && XmlTextToInt(text, -1, out);
}

bool XmlGetAttribute(const XMLElement* element, const char* name, const char*& out)
{
    if (!element || !name)
        return false;
    const char* value = element->Attribute(name);
    if (!value)
        return false;
    out = value;
    return true;
}

bool XmlGetAttributeString(const XMLElement* element, const char* name, std::string& out)
{
    const char* value = nullptr;
    if (!XmlGetAttribute(element, name, value))
        return false;
    out = value;
    return true;
}

bool XmlQueryBool(const XMLElement* element, const char* name, bool& out)
{
    const char* value = nullptr;
    return XmlGetAttribute(element, name, value) && XmlTextToBool(value, -1, out);
}

bool XmlQueryInt(const XMLElement* element, const char* name, int& out)
{
    const char* value = nullptr;
    return XmlGetAttribute(element, name, value) && XmlTextToInt(value, -1, out);
}

bool XmlQueryPair(const XMLElement* element, const char* name, int& first, int& second)
{
    const char* value = nullptr;
    return XmlGetAttribute(element, name, value) && XmlTextToPair(value, -1, first, second);
}

bool XmlQueryColor(const XMLElement* element, const char* name, uint32_t& out)
{
    const char* value = nullptr;
    return XmlGetAttribute(element, name, value) && XmlTextToColor(value, -1, out);
}

bool XmlTextToBool(const char* text, int length, bool& out)
{
    if (!text)
        return false;
    length = TextLength(text, length);
    // A single character counts only as a digit, so "t" is refused here before the word
    // comparisons.
    if (length == 1) {
        if (text[0] == '0' || text[0] == '1') {
            out = text[0] == '1';
            return true;
        }
        return false;
    }
    size_t n = static_cast<size_t>(length);
    if (std::strncmp(text, "true", n) == 0) {
        out = true;
        return true;
    }
    if (std::strncmp(text, "false", n) == 0) {
        out = false;
        return true;
    }
    return false;
}

bool XmlTextToInt(const char* text, int length, int& out)
{
    std::string copy;
    if (!BoundedCopy(text, length, copy))
        return false;
    const char* s = copy.c_str();
    const char* p = s;
    // Only the choice of base needs this skip, as strtoll passes over leading space itself. "
    // 0x1F" gives 31 and "010" gives 10, not octal; "-0x10" is read as decimal, stops at the x and
    // fails.
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    int base = (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) ? 16 : 10;
    char* end = nullptr;
    long value = ClampedStrtol(s, &end, base);
    if (!EndsAt(s, length, end))
        return false;
    out = static_cast<int>(value);
    return true;
}

bool XmlTextToPair(const char* text, int length, int& first, int& second)
{
    std::string copy;
    if (!BoundedCopy(text, length, copy))
        return false;
    const char* s = copy.c_str();
    char* end = nullptr;
    long a = ClampedStrtol(s, &end, 10);
    // The copy ends in a NUL, so this read stays inside it even when the number runs to the end of
    // the text.
    if (*end != ',')
        return false;
    long b = ClampedStrtol(end + 1, &end, 10);
    if (!EndsAt(s, length, end))
        return false;
    // Stored only after both numbers have parsed, so "3,x" leaves first untouched as well.
    first = static_cast<int>(a);
    second = static_cast<int>(b);
    return true;
}

bool XmlTextToColor(const char* text, int length, uint32_t& out)
{
    std::string copy;
    if (!BoundedCopy(text, length, copy))
        return false;
    const char* s = copy.c_str();
    long parts[3];
    const char* p = s;
    for (int i = 0; i < 3; ++i) {
        char* end = nullptr;
        parts[i] = ClampedStrtol(p, &end, 10);
        if (i < 2) {
            if (*end != ',')
                return false;
            // Steps over the comma; the third number has to end the text instead, so "1,2,3,4" is
            // refused.
            p = end + 1;
        } else if (!EndsAt(s, length, end)) {
            return false;
        }
    }
    // The first number goes into the lowest byte: "255,128,0" gives 0x000080FF. Each is cut to its
    // low eight bits, not clamped, so 256 becomes 0 and -1 becomes 255.
    out = (static_cast<uint32_t>(parts[0]) & 0xFF) | (static_cast<uint32_t>(parts[1]) & 0xFF) << 8 |
          (static_cast<uint32_t>(parts[2]) & 0xFF) << 16;
    return true;
}
