/*
 * Wraps phr_parse_response so that a response head can be parsed again as more of it arrives.
 * Parse remembers how far the last incomplete try looked and hands that back to the library, and
 * it fills the header records that FindContentLength then searches. ReadContentLengthValue stands
 * apart and turns such a header's text into a number.
 */
#include "net/pico_http_parser.h"

#include <picohttpparser.h>

#include <cctype>
#include <cstring>

// Parse casts the record array to phr_header, so the field order must agree too; this checks only
// the size.
static_assert(sizeof(CPicoHttpParser::Header) == sizeof(phr_header),
              "header records must match the library's");

CPicoHttpParser::CPicoHttpParser(size_t headerSlots) : m_headers(headerSlots)
{
}

int CPicoHttpParser::Parse(const char* data, size_t length)
{
    if (m_headers.empty()) {
        m_result = eNoSlots;
        return m_result;
    }
    m_minorVersion = -1;
    m_status = 0;
    m_reason = nullptr;
    m_reasonLength = 0;
    m_headerCount = m_headers.size();
    // A buffer shorter than the last one cannot continue it, so the scan starts from the
    // beginning.
    if (m_examined > length)
        m_examined = 0;
    const int parsed = phr_parse_response(
        data, length, &m_minorVersion, &m_status, &m_reason, &m_reasonLength,
        reinterpret_cast<phr_header*>(m_headers.data()), &m_headerCount, m_examined);
    if (parsed > 0) {
        m_headLength = parsed;
        m_examined = 0;
        m_result = eComplete;
    } else if (parsed == eIncomplete) {
        m_examined = length;
        m_headerCount = 0;
        m_result = eIncomplete;
    } else {
        m_headerCount = 0;
        m_result = eMalformed;
    }
    return m_result;
}

const CPicoHttpParser::Header* CPicoHttpParser::FindContentLength() const
{
    static const char kName[] = "Content-Length";
    const size_t nameLength = sizeof kName - 1;
    for (size_t i = 0; i < m_headerCount; ++i) {
        const Header& h = m_headers[i];
        if (!h.name || h.nameLength != nameLength)
            continue;
        size_t k = 0;
        while (k < nameLength && std::tolower(static_cast<unsigned char>(h.name[k])) ==
                                     std::tolower(static_cast<unsigned char>(kName[k])))
            ++k;
        if (k == nameLength)
            return &h;
    }
    return nullptr;
}

bool ReadContentLengthValue(const char* text, size_t length, int32_t& value)
{
    value = 0;
    if (!text || length == 0)
        return false;
    int64_t total = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        total = total * 10 + (text[i] - '0');
        // Testing after each digit keeps total far inside 64 bits: 2147483647 passes, 2147483648
        // fails at its last digit.
        if (total > INT32_MAX)
            return false;
    }
    value = static_cast<int32_t>(total);
    return true;
}
