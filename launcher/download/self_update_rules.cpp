/*
 * Holds the self-update's decisions as plain functions of their arguments, with no file or process
 * access and no shared state. The caller measures the image, passes the numbers to
 * CheckLauncherImage and hands the result to IsUsableLauncherImage and the log text. The command
 * line builders only join strings, so a path should pass IsQuotablePath before it is given to
 * them.
 */
#include "launcher/download/self_update_rules.h"

const char16_t kTmpLauncherFileName[] = u"Launcher.tmp.exe";

namespace {

char16_t Lower(char16_t c)
{
    // Folds the letters A to Z only, independent of the user's locale; other letters must match
    // exactly.
    return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool SameIgnoringCase(const std::u16string& a, const std::u16string& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i]))
            return false;
    }
    return true;
}

std::string PercentEncode(const std::string& value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 127 as a negative char would give a negative index
    // into hex.
    for (unsigned char c : value) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            // A space, 0x20, becomes %20, and a UTF-8 letter of two bytes becomes two such groups.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void AddPair(std::string& query, const char* name, const std::string& value)
{
    if (value.empty())
        return;
    // The separator depends on what is already in the query, so skipped empty values leave no
    // stray "&" at the start or between pairs.
    if (!query.empty())
        query += '&';
    query += name;
    query += '=';
    query += PercentEncode(value);
}

} // namespace

bool IsRunningAs(const std::u16string& modulePath, const std::u16string& name)
{
    const size_t slash = modulePath.rfind(u'\\');
    // A path without a backslash is compared as a whole.
    const std::u16string file =
        slash == std::u16string::npos ? modulePath : modulePath.substr(slash + 1);
    return SameIgnoringCase(file, name);
}

bool IsQuotablePath(const std::u16string& path)
{
    // A backslash right before the closing quote would escape it in the usual argument parsing,
    // and the following switches would become part of the path.
    if (path.empty() || path.back() == u'\\')
        return false;
    for (char16_t c : path) {
        if (c == u'"' || c < 0x20 || c == 0x7F)
            return false;
    }
    return true;
}

std::u16string RestartCommandLine(const std::u16string& folder, const std::u16string& file,
                                  bool fast, bool automatic)
{
    std::u16string line = u"\"" + folder + u"\\" + file + u"\"";
    if (fast)
        line += u" /fast";
    line += u" /restart";
    if (automatic)
        line += u" /auto";
    return line;
}

std::u16string ReplacedLauncherCommandLine(const std::u16string& target, bool fast)
{
    std::u16string line = u"\"" + target + u"\"";
    if (fast)
        line += u" /fast";
    return line;
}

std::string LauncherQuery(const LauncherQueryValues& values)
{
    std::string query;
    AddPair(query, "LANG", values.language);
    AddPair(query, "CAMPAIGNID", values.affiliate);
    AddPair(query, "REFERRED_BY", values.referrer);
    AddPair(query, "PROMOCODE", values.promoCode);
    return query;
}

LauncherImageCheck CheckLauncherImage(bool readable, int64_t size, uint32_t imageCrc,
                                      int64_t expectedSize, bool hasExpectedCrc,
                                      uint32_t expectedCrc)
{
    // The order matters: size and CRC mean nothing for an unreadable file, and a wrong size is
    // reported as such even when the CRC differs too. A missing expected CRC ends the check after
    // the size, so imageCrc is then ignored.
    if (!readable)
        return LauncherImageCheck::kUnreadable;
    if (size != expectedSize)
        return LauncherImageCheck::kWrongSize;
    if (!hasExpectedCrc)
        return LauncherImageCheck::kGoodBySize;
    if (imageCrc != expectedCrc)
        return LauncherImageCheck::kWrongCrc;
    return LauncherImageCheck::kGood;
}

bool IsUsableLauncherImage(LauncherImageCheck check)
{
    return check == LauncherImageCheck::kGood || check == LauncherImageCheck::kGoodBySize;
}

const char* LauncherImageCheckText(LauncherImageCheck check)
{
    switch (check) {
    case LauncherImageCheck::kGood:
        return "new launcher image checked .. OK";
    case LauncherImageCheck::kGoodBySize:
        return "new launcher image checked by its size .. OK (the build description gives no "
               "launcherCRC)";
    case LauncherImageCheck::kWrongSize:
        return "new launcher image refused: wrong size";
    case LauncherImageCheck::kWrongCrc:
        return "new launcher image refused: wrong image CRC";
    case LauncherImageCheck::kUnreadable:
        return "new launcher image refused: it cannot be read";
    }
    return "";
}
