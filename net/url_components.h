#pragma once
// A URL split into its parts, kept in step with its text. No percent-encoding or decoding is
// applied: parts and arguments are stored and written byte for byte.
#include <map>
#include <string>

#include "net/url_syntax.h"

namespace NetEx {

class CUrlComponents {
public:
    static constexpr size_t kMaxParseLength = 2076;
    static constexpr size_t kWorkAreaSize = 2084; // characters, the terminating zero included
    static constexpr int kSchemeNone = -1; // no scheme written: http assumed
    static constexpr int kSchemePartial = -2; // no host: path and arguments only

    using ArgumentMap = std::map<std::string, std::string>;

    explicit CUrlComponents(const char* text = nullptr);
    explicit CUrlComponents(const std::string& text);
    CUrlComponents(const CUrlComponents& other);
    CUrlComponents& operator=(const CUrlComponents& other);
    virtual ~CUrlComponents() = default;

    void Assign(const CUrlComponents& other);
    bool Parse(const char* text);
    bool Parse(const std::string& text) { return Parse(text.c_str()); }
    void Clear();
    // The work area holds "http://" on entry; the record's pointers point into text or work area.
    virtual bool Crack(const char* text, UrlRecord& record, std::string& workArea);
    bool FillUrlComponents(UrlRecord& record) const;
    void ParseArgs(const char* text);
    void ClearArgs();
    bool BuildArgs();
    bool SetArg(const char* name, const char* value);
    bool MergeBase(const CUrlComponents& base, bool mergeArgs);
    bool Rebuild();
    std::string GetServerUrl() const;
    std::string GetPathAndQuery();
    // The arguments changed outside ParseArgs/SetArg: rebuild text and arguments.
    void MarkForRebuild()
    {
        m_argsDirty = true;
        m_urlDirty = true;
    }

    const std::string& GetUrl() const { return m_url; }
    const std::string& GetSchemeText() const { return m_schemeText; }
    int GetScheme() const { return m_scheme; }
    const std::string& GetHost() const { return m_host; }
    uint16_t GetPort() const { return m_port; }
    const std::string& GetUser() const { return m_user; }
    const std::string& GetPassword() const { return m_password; }
    const std::string& GetPath() const { return m_path; }
    const std::string& GetArgText() const { return m_argText; }
    const ArgumentMap& GetArgs() const { return m_args; }
    char GetFirstSeparator() const { return m_firstSeparator; }

private:
    static bool CrackOnce(const char* text, UrlRecord& record, uint32_t& error);
    bool CreateWithoutDefaultScheme(UrlRecord& record, bool schemeDefaulted,
                                    std::string& out) const;

    std::string m_url;
    std::string m_schemeText;
    int m_scheme = kSchemeNone;
    std::string m_host;
    std::string m_user;
    std::string m_password;
    uint16_t m_port = 0;
    std::string m_path;
    ArgumentMap m_args;
    std::string m_argText;
    char m_firstSeparator = '?';
    bool m_argsDirty = true;
    bool m_urlDirty = true;
};

} // namespace NetEx
