#pragma once
// Resumable parser of an HTTP response head (status line and headers) over picohttpparser.
#include <cstddef>
#include <cstdint>
#include <vector>

struct phr_header;

class CPicoHttpParser {
public:
    enum Result { eComplete = 0, eMalformed = -1, eIncomplete = -2, eNoSlots = -3 };

    struct Header {
        const char* name; // null for a continuation line
        size_t nameLength;
        const char* value;
        size_t valueLength;
    };

    explicit CPicoHttpParser(size_t headerSlots);
    virtual ~CPicoHttpParser() = default;

    // The data must outlive the parser's results: the header records point into it.
    int Parse(const char* data, size_t length);
    const Header* FindContentLength() const;

    int GetResult() const { return m_result; }
    int GetHeadLength() const { return m_headLength; }
    int GetMinorVersion() const { return m_minorVersion; }
    int GetStatus() const { return m_status; }
    size_t GetHeaderCount() const { return m_headerCount; }
    const Header& GetHeader(size_t index) const { return m_headers[index]; }
    const char* GetReason() const { return m_reason; }
    size_t GetReasonLength() const { return m_reasonLength; }

private:
    int m_result = eIncomplete;
    int m_headLength = 0;
    size_t m_examined = 0;
    int m_minorVersion = -1;
    std::vector<Header> m_headers;
    size_t m_headerCount = 0;
    int m_status = 0;
    const char* m_reason = nullptr;
    size_t m_reasonLength = 0;
};

// Reads a Content-Length value: decimal digits only, at most INT32_MAX. False otherwise.
bool ReadContentLengthValue(const char* text, size_t length, int32_t& value);
