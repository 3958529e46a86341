// Builds without WinINet use the portable cracker and creator.
#include "net/url_syntax.h"

namespace NetEx {

bool CrackUrl(const char* text, UrlRecord& record, uint32_t& error)
{
    return CrackUrlPortable(text, record, error);
}

bool CreateUrl(const UrlRecord& record, std::string& url)
{
    return CreateUrlPortable(record, url);
}

} // namespace NetEx
