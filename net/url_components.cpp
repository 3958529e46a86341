/*
 * Splits a URL into owned parts and a name-sorted argument map, and composes text from them again.
 * Parse lets Crack find the parts, copies them, and hands the query and fragment text to
 * ParseArgs. Changes set dirty flags; BuildArgs renews the argument text and Rebuild renews the
 * whole URL. GetUrl therefore reflects a parse or change only after a successful Rebuild.
 */
#include "net/url_components.h"

#include <cstring>

namespace NetEx {

namespace {

const char kHttpPrefix[] = "http://";
constexpr size_t kHttpPrefixLength = 7;

std::string Text(const char* text, size_t length)
{
    // A part that is absent has a null pointer, from which std::string must not be constructed.
    return text ? std::string(text, length) : std::string();
}

bool IsArgSeparator(char c)
{
    return c == '?' || c == '#' || c == '&';
}

} // namespace

// During construction the virtual call inside Parse reaches this class's Crack, not an override in
// a derived class.
CUrlComponents::CUrlComponents(const char* text)
{
    if (text && *text)
        Parse(text);
}

CUrlComponents::CUrlComponents(const std::string& text) : CUrlComponents(text.c_str())
{
}

CUrlComponents::CUrlComponents(const CUrlComponents& other)
{
    Assign(other);
}

CUrlComponents& CUrlComponents::operator=(const CUrlComponents& other)
{
    if (this != &other)
        Assign(other);
    return *this;
}

void CUrlComponents::Assign(const CUrlComponents& other)
{
    m_url = other.m_url;
    m_schemeText = other.m_schemeText;
    m_scheme = other.m_scheme;
    m_host = other.m_host;
    m_user = other.m_user;
    m_password = other.m_password;
    m_port = other.m_port;
    m_path = other.m_path;
    m_args = other.m_args;
    m_argText = other.m_argText;
    m_firstSeparator = other.m_firstSeparator;
    m_argsDirty = other.m_argsDirty;
    m_urlDirty = other.m_urlDirty;
}

void CUrlComponents::Clear()
{
    m_url.clear();
    m_schemeText.clear();
    m_host.clear();
    m_user.clear();
    m_password.clear();
    m_path.clear();
    m_argText.clear();
    m_scheme = kSchemeNone;
    m_port = 0;
    m_argsDirty = false;
    m_urlDirty = false;
}

bool CUrlComponents::CrackOnce(const char* text, UrlRecord& record, uint32_t& error)
{
    // Each attempt starts with an empty record, so no pointer or length from a failed attempt
    // survives.
    record = UrlRecord();
    return CrackUrl(text, record, error);
}

bool CUrlComponents::Crack(const char* text, UrlRecord& record, std::string& workArea)
{
    uint32_t error = 0;
    if (CrackOnce(text, record, error)) {
        if (record.hostLength != 0)
            return true;
        error =
            kErrorInternetUnrecognizedScheme; // a host-less success goes on as a scheme-less text
    }
    if (error != kErrorInternetUnrecognizedScheme)
        return false;

    const size_t textLength = std::strlen(text);
    // The longest text Parse admits just fits: 7 + 2076 = 2083, leaving one character for the
    // terminating zero.
    if (workArea.size() + textLength >= kWorkAreaSize)
        return false;
    // Saved because the work area is overwritten, and the third attempt needs the bare prefix
    // again.
    const std::string prefix = workArea;
    workArea += text;
    if (CrackOnce(workArea.c_str(), record, error)) {
        if (record.hostLength != 0) {
            // The scheme found here came from the added prefix, so it is removed from the record.
            record.scheme = kSchemeNone;
            record.schemeText = nullptr;
            record.schemeLength = 0;
            return true;
        }
        // Some crackers accept "http:///path"; it is a partial URL all the same.
        error = kErrorInternetInvalidUrl;
    }
    if (error != kErrorInternetInvalidUrl)
        return false;

    if (prefix.size() + 1 + textLength >= kWorkAreaSize)
        return false;
    workArea = prefix + "0" + text;
    if (!CrackOnce(workArea.c_str(), record, error))
        return false;
    record.host = nullptr;
    record.hostLength = 0;
    record.port = 0;
    record.scheme = kSchemePartial;
    record.schemeText = nullptr;
    record.schemeLength = 0;
    return true;
}

bool CUrlComponents::Parse(const char* text)
{
    Clear();
    if (!text || !*text)
        return true;
    if (std::strlen(text) > kMaxParseLength)
        return false;
    // Must outlive the copying below, since the record's pointers may refer to its characters.
    std::string workArea = kHttpPrefix;
    UrlRecord record;
    if (!Crack(text, record, workArea))
        return false;
    m_schemeText = Text(record.schemeText, record.schemeLength);
    m_scheme = record.scheme;
    m_host = Text(record.host, record.hostLength);
    m_port = record.port;
    m_user = Text(record.user, record.userLength);
    m_password = Text(record.password, record.passwordLength);
    m_path = Text(record.path, record.pathLength);
    // One trailing slash is dropped, so "/a/" is kept as "/a" and "/" as an empty path. MergeBase
    // can then append a path that starts with a slash without doubling it.
    if (!m_path.empty() && m_path.back() == '/')
        m_path.pop_back();
    ParseArgs(Text(record.extra, record.extraLength).c_str());
    m_urlDirty = true;
    return true;
}

void CUrlComponents::ClearArgs()
{
    m_args.clear();
    m_argText.clear();
    m_argsDirty = false;
}

// Text before the first separator is skipped. Later separators are interchangeable and runs of
// them count as one, so "?a=1&&b#c" yields a = "1" and empty values for b and c. A repeated name
// keeps its last value.
void CUrlComponents::ParseArgs(const char* text)
{
    ClearArgs();
    if (!text || !*text)
        return;
    const char* p = text;
    while (*p && !IsArgSeparator(*p))
        ++p;
    if (!*p)
        return;
    // The first separator is remembered for BuildArgs; a leading '&' is normalised to '?', since
    // it cannot open a query.
    if (*p == '&') {
        m_firstSeparator = '?';
    } else {
        m_firstSeparator = *p;
        ++p;
    }
    while (true) {
        while (*p && IsArgSeparator(*p))
            ++p;
        if (!*p)
            break;
        const char* end = p;
        while (*end && !IsArgSeparator(*end))
            ++end;
        const std::string piece(p, static_cast<size_t>(end - p));
        // Only the first '=' divides, so "k=a=b" stores "a=b" under k.
        const size_t equals = piece.find('=');
        if (equals == std::string::npos)
            m_args[piece] = std::string();
        else
            m_args[piece.substr(0, equals)] = piece.substr(equals + 1);
        m_argsDirty = true;
        p = end;
    }
}

bool CUrlComponents::BuildArgs()
{
    if (!m_argsDirty)
        return true;
    m_argText.clear();
    m_argsDirty = false;
    bool first = true;
    // Arguments come out in the map's byte order, not the order they were parsed in. An empty
    // value is written without '=', so "?b=&a=1" becomes "?a=1&b".
    for (const auto& entry : m_args) {
        m_argText += first ? m_firstSeparator : '&';
        m_argText += entry.first;
        if (!entry.second.empty()) {
            m_argText += '=';
            m_argText += entry.second;
        }
        first = false;
    }
    return m_argText.size() < kWorkAreaSize;
}

bool CUrlComponents::SetArg(const char* name, const char* value)
{
    if (!name || !*name)
        return false;
    m_args[name] = value ? value : "";
    m_argsDirty = true;
    m_urlDirty = true;
    return true;
}

// Lends pointers into this object's strings, so the record must be used before those strings
// change. The result tells the caller that no scheme was stored and the default was requested.
bool CUrlComponents::FillUrlComponents(UrlRecord& record) const
{
    bool defaulted = false;
    if (m_scheme != kSchemeNone) {
        record.scheme = m_scheme;
    } else if (!m_schemeText.empty()) {
        record.scheme = kSchemeUnknown;
        record.schemeText = m_schemeText.c_str();
        record.schemeLength = m_schemeText.size();
    } else {
        record.scheme = kSchemeDefault;
        defaulted = true;
    }
    record.host = m_host.c_str();
    record.hostLength = m_host.size();
    record.port = m_port;
    if (!m_user.empty()) {
        record.user = m_user.c_str();
        record.userLength = m_user.size();
    }
    if (!m_password.empty()) {
        record.password = m_password.c_str();
        record.passwordLength = m_password.size();
    }
    return defaulted;
}

bool CUrlComponents::CreateWithoutDefaultScheme(UrlRecord& record, bool schemeDefaulted,
                                                std::string& out) const
{
    if (!CreateUrl(record, out) || out.size() >= kWorkAreaSize) {
        out.clear();
        return false;
    }
    if (schemeDefaulted && out.size() > 6)
        out.erase(0, kHttpPrefixLength);
    return true;
}

bool CUrlComponents::Rebuild()
{
    if (!m_argsDirty && !m_urlDirty)
        return true;
    if (!BuildArgs())
        return false;
    // Without a host there is nothing for CreateUrl to compose, so the text is just path and
    // arguments. On failure the previous m_url stays and m_urlDirty remains set.
    if (m_scheme != kSchemePartial && !m_host.empty()) {
        UrlRecord record;
        const bool defaulted = FillUrlComponents(record);
        if (!m_path.empty()) {
            record.path = m_path.c_str();
            record.pathLength = m_path.size();
        }
        if (!m_argText.empty()) {
            record.extra = m_argText.c_str();
            record.extraLength = m_argText.size();
        }
        std::string url;
        if (!CreateWithoutDefaultScheme(record, defaulted, url))
            return false;
        m_url = url;
    } else {
        m_url = m_path + m_argText;
    }
    m_urlDirty = false;
    return true;
}

std::string CUrlComponents::GetServerUrl() const
{
    if (m_schemeText.empty() && m_host.empty())
        return std::string();
    if (m_scheme == kSchemePartial)
        return std::string();
    UrlRecord record;
    const bool defaulted = FillUrlComponents(record);
    std::string url;
    CreateWithoutDefaultScheme(record, defaulted, url);
    return url;
}

std::string CUrlComponents::GetPathAndQuery()
{
    // Refreshes the argument text first, which is why this getter is not const.
    BuildArgs();
    return m_path + m_argText;
}

bool CUrlComponents::MergeBase(const CUrlComponents& base, bool mergeArgs)
{
    if (base.m_host.empty())
        return false;
    m_schemeText = base.m_schemeText;
    m_scheme = base.m_scheme;
    m_host = base.m_host;
    m_port = base.m_port;
    m_user = base.m_user;
    m_password = base.m_password;
    // Plain concatenation, not relative resolution: base "/api" and path "/get" give "/api/get",
    // and ".." is not interpreted.
    m_path = base.m_path + m_path;
    if (mergeArgs && !base.m_args.empty()) {
        // insert leaves existing names alone, so this object's own arguments win over those of the
        // base.
        for (const auto& entry : base.m_args)
            m_args.insert(entry);
        m_argsDirty = true;
    }
    m_urlDirty = true;
    return true;
}

} // namespace NetEx
