/*
 * Prepares and checks the data exchanged with the assistant process: command and icon records,
 * command lines, program and folder names, and the verdict on its exit code. The functions keep no
 * state between calls and work from their arguments alone. Command lines are put together from
 * values passed through QuoteArgument, which refuses what it will not carry; ReadFirstArgument
 * goes the other way and takes one argument off the front of a text. Paths are cut up by
 * Components and accepted only when each part passes IsPlainPathComponent.
 */
#include "launcher/assistant_link/assistant_link_rules.h"

#include "foundation/argv_quote.h"
#include "foundation/path_rules.h"

namespace {

bool IsControl(char16_t c)
{
    // DEL counts as a control character here; 0x80 and above do not.
    return c < 0x20 || c == 0x7F;
}

bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t';
}

// Path components split at "\" (and "/", which the system reads as one too).
std::vector<std::u16string> Components(const std::u16string& path)
{
    std::vector<std::u16string> parts;
    std::u16string part;
    for (char16_t c : path) {
        if (c == u'\\' || c == u'/') {
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(c);
        }
    }
    // The last part is pushed even when empty, so "a\" gives "a" and "", and an empty path gives
    // one empty part. The callers need these empty parts to notice doubled, leading or trailing
    // separators.
    parts.push_back(part);
    return parts;
}

// One component of a folder or program path: a usable component as the file system reads it
// (not empty, not made of dots and blanks, which Windows trims to "." or "..", no drive colon,
// wildcard, quote, pipe or control character), and no DEL either.
bool IsPlainPathComponent(const std::u16string& part)
{
    return IsUsablePathComponent(part, false) && part.find(u'\x7F') == part.npos;
}

} // namespace

AssistantCommandRecord MakeAssistantRecord(const AssistantRecordSources& s, int32_t iconCount)
{
    // Zeroed first, so whatever is not assigned below is 0.
    AssistantCommandRecord r{};
    r.nCommand = s.command;
    SetFieldText(r.chInstallFolder, s.installFolder);
    SetFieldText(r.chUserName, s.userName);
    SetFieldText(r.chShortName, s.shortName);
    SetFieldText(r.chFullName, s.fullName);
    SetFieldText(r.chIconName, s.iconName);
    SetFieldText(r.chRegPath, s.regPath);
    SetFieldText(r.chHelpLink, s.helpLink);
    SetFieldText(r.chUrlInfoAbout, s.urlInfoAbout);
    SetFieldText(r.chUrlUpdateInfo, s.urlUpdateInfo);
    SetFieldText(r.chLnkDesctopIcon, s.desktopFolder);
    SetFieldText(r.chLauncherName, s.launcherName);
    SetFieldText(r.chTemp, s.temp);
    r.bIconPrograms = s.iconPrograms ? 1 : 0;
    r.bIconProgramsFolder = s.iconProgramsFolder ? 1 : 0;
    r.bIconStartMenu = s.iconStartMenu ? 1 : 0;
    r.nIconCount = iconCount;
    return r;
}

// Drops "user:password@" from a URL; one without "://" or without user info comes back unchanged.
std::u16string StripUrlUserInfo(const std::u16string& url)
{
    size_t scheme = url.find(u"://");
    if (scheme == std::u16string::npos)
        return url;
    size_t hostStart = scheme + 3;
    size_t authorityEnd = url.find_first_of(u"/?#", hostStart);
    if (authorityEnd == std::u16string::npos)
        authorityEnd = url.size();
    size_t at = url.rfind(u'@', authorityEnd);
    if (at == std::u16string::npos || at < hostStart)
        return url;
    return url.substr(0, hostStart) + url.substr(at + 1);
}

// An absent link is reported as the word "empty"; otherwise value is appended directly, with no
// separator added.
std::u16string UninstallLinkText(bool present, const std::u16string& serverUrl,
                                 const std::u16string& value)
{
    if (!present)
        return u"empty";
    return StripUrlUserInfo(serverUrl) + value;
}

// For sets other than BuildChanges the result is the application records, then the build changes,
// then the launcher's own record. Applications A and B with one change C give B, A, C, main.
std::vector<IconRecord> BuildIconRecords(const std::vector<IconRecord>& buildChanges,
                                         const std::vector<AppListRecord>& appList,
                                         IconRecordSet set, const std::u16string& mainName,
                                         const std::u16string& launcherName)
{
    std::vector<IconRecord> records = buildChanges;
    if (set == IconRecordSet::BuildChanges)
        return records;
    for (const AppListRecord& app : appList) {
        std::u16string name = FieldText(app.Name);
        if (name.empty())
            continue;
        IconRecord record{};
        SetFieldText(record.Name, name);
        SetFieldText(record.Exec, FieldText(app.Exec));
        record.Action = set == IconRecordSet::Rename ? 1 : 0;
        // Inserting at the front reverses the application list and keeps it ahead of the build
        // changes.
        records.insert(records.begin(), record);
    }
    IconRecord main{};
    SetFieldText(main.Name, mainName);
    SetFieldText(main.Exec, launcherName);
    main.Action = 1;
    records.push_back(main);
    return records;
}

int AssistantProgressString(int command)
{
    if (command == eLauncherCmd_Uninstall)
        return 78;
    if (command == eLauncherCmd_IconUpdate)
        return 83;
    return 80;
}

// The name must be a single component, while exec may be a relative path of several. Since each
// part is checked, "bin\..\x.exe", a leading separator and a drive prefix are all refused.
bool IsUsableIconRecord(const std::u16string& name, const std::u16string& exec)
{
    if (!IsSinglePathComponent(name) || exec.empty())
        return false;
    for (const std::u16string& part : Components(exec)) {
        if (!IsPlainPathComponent(part))
            return false;
    }
    return true;
}

// Quotes and control characters are refused, not escaped, and quoted is left unchanged in that
// case.
bool QuoteArgument(const std::u16string& value, std::u16string& quoted)
{
    for (char16_t c : value) {
        if (c == u'"' || IsControl(c))
            return false;
    }
    quoted = QuoteArgvArgument(value, true);
    return true;
}

// Follows the usual argv rules for blanks, quotes and backslashes. Blank or empty text gives an
// empty value, and an unclosed quote runs to the end of the text.
std::u16string ReadFirstArgument(const std::u16string& text)
{
    std::u16string value;
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool quoted = false;
    while (i < text.size()) {
        char16_t c = text[i];
        if (c == u'\\') {
            size_t count = 0;
            while (i < text.size() && text[i] == u'\\') {
                ++count;
                ++i;
            }
            if (i < text.size() && text[i] == u'"') {
                value.append(count / 2, u'\\');
                if (count % 2 == 1) {
                    value.push_back(u'"');
                    ++i;
                }
            } else {
                // Backslashes not followed by a quote are literal, so C:\dir\file keeps its single
                // ones.
                value.append(count, u'\\');
            }
            continue;
        }
        if (c == u'"') {
            // Inside quotes, two quotes in a row give one literal quote.
            if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                value.push_back(u'"');
                i += 2;
                continue;
            }
            // A quote may open or close in the middle of an argument: a" "b reads as one value, a
            // b.
            quoted = !quoted;
            ++i;
            continue;
        }
        if (!quoted && IsBlank(c))
            break;
        value.push_back(c);
        ++i;
    }
    return value;
}

// Builds copy /u folder, or copy /ug shortcut folder for a guest, with the folder last in both
// forms. The shortcut path is checked only for a guest, and line is meaningful only when the
// result is true.
bool TemporaryUninstallerCommandLine(const std::u16string& copyPath, bool guest,
                                     const std::u16string& shortcutPath,
                                     const std::u16string& installFolder, std::u16string& line)
{
    std::u16string copy, folder;
    if (!QuoteArgument(copyPath, copy) || !QuoteArgument(installFolder, folder))
        return false;
    line = copy + u" ";
    if (guest) {
        std::u16string link;
        if (!QuoteArgument(shortcutPath, link))
            return false;
        line += u"/ug " + link + u" ";
    } else {
        line += u"/u ";
    }
    line += folder;
    return true;
}

// Takes up to three quoted values in fixed order and then a number after the last blank. For
// "C:\New" "Old" "Old Long" 42 the action id is 42. A missing quote ends the first part early,
// leaving the remaining strings as they were constructed.
SetLongNameValues ParseSetLongNameValues(const std::u16string& argument)
{
    SetLongNameValues values;
    std::u16string* targets[] = {&values.newFolder, &values.oldShortName, &values.oldLongName};
    size_t from = 0;
    for (std::u16string* target : targets) {
        size_t open = argument.find(u'"', from);
        if (open == std::u16string::npos)
            break;
        size_t close = argument.find(u'"', open + 1);
        if (close == std::u16string::npos)
            break;
        *target = argument.substr(open + 1, close - open - 1);
        from = close + 1;
    }
    size_t blank = argument.rfind(u' ');
    // With no blank, digit starts at the end, the loop does not run and the id is 0; a non-digit
    // after the blank also gives 0.
    size_t digit = blank == std::u16string::npos ? argument.size() : blank + 1;
    uint64_t id = 0;
    for (; digit < argument.size() && argument[digit] >= u'0' && argument[digit] <= u'9'; ++digit) {
        id = id * 10 + static_cast<uint64_t>(argument[digit] - u'0');
        // Checking after each digit keeps id within 32 bits before the next multiplication, so the
        // 64-bit value cannot wrap. 4294967295 is accepted and 4294967296 is not; the strings
        // already read are still returned.
        if (id > 0xFFFFFFFFull)
            return values; // out of range: no action id
    }
    values.actionId = static_cast<uint32_t>(id);
    return values;
}

bool IsAcceptableNewFolder(const std::u16string& folder)
{
    // At least four characters means something must follow the root "C:\", and it makes the three
    // index reads below valid.
    if (folder.size() < 4 || folder.size() > 259)
        return false;
    char16_t drive = folder[0];
    bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
    if (!letter || folder[1] != u':' || folder[2] != u'\\')
        return false;
    std::vector<std::u16string> parts = Components(folder.substr(3));
    // "C:\Games\" splits into "Games" and "" and passes. With two separators at the end the first
    // empty part is not the last one and is refused, and i > 0 refuses a path that has nothing but
    // a separator after the root.
    for (size_t i = 0; i < parts.size(); ++i) {
        const std::u16string& part = parts[i];
        // A single trailing separator is allowed.
        if (part.empty() && i + 1 == parts.size() && i > 0)
            continue;
        if (!IsPlainPathComponent(part))
            return false;
    }
    return true;
}

// An empty folder is refused because the program path would otherwise begin with the separator.
bool RelaunchCommandLine(const std::u16string& newFolder, const std::u16string& launcherName,
                         std::u16string& line)
{
    std::u16string program;
    if (newFolder.empty() || !QuoteArgument(newFolder + u"\\" + launcherName, program))
        return false;
    line = program + u" /skiptest";
    return true;
}

// Returns the lowest free index from 0 to 99, asking no further once one is free, or -1 when all
// are taken.
int ChoosePortableIndex(const std::function<bool(int)>& taken)
{
    for (int k = 0; k < 100; ++k) {
        if (!taken(k))
            return k;
    }
    return -1;
}

AssistantEndVerdict DecideAssistantEnd(bool connected, const std::vector<int32_t>& claims,
                                       uint32_t exitCode)
{
    AssistantEndVerdict verdict;
    // This exit code is tested first, so it wins even when the assistant had connected.
    if (exitCode == kAssistantExitNotAdmin) {
        verdict.notAdmin = true;
        verdict.connected = false;
    } else if (!connected) {
        // An assistant that never connected has its exit code ignored, and result keeps its
        // initial value.
        verdict.connected = false;
    } else if (exitCode <= static_cast<uint32_t>(RefusedTarget)) {
        verdict.result = static_cast<int32_t>(exitCode);
    }
    // Otherwise the assistant ended without a result of its own (crashed or killed): the
    // command failed as if its parameters could not be read.
    for (int32_t claim : claims) {
        // A claim counts only if the exit code confirms it. The range is tested again because
        // after a crash result still holds its initial value, and a claim equal to that must not
        // be believed.
        if (verdict.connected && !verdict.notAdmin && claim == verdict.result &&
            exitCode <= static_cast<uint32_t>(RefusedTarget))
            verdict.reported = true;
        else
            verdict.refusedClaims.push_back(claim);
    }
    return verdict;
}

// The array reference makes the compiler enforce the number of random bytes; each gives two
// digits, high half first, so 0x3F becomes "3F".
std::u16string AssistantProgramName(const uint8_t (&random)[kAssistantNameRandomBytes])
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string name = u"Kel";
    for (uint8_t byte : random) {
        name.push_back(kHex[byte >> 4]);
        name.push_back(kHex[byte & 0xF]);
    }
    return name + u".exe";
}

std::u16string AssistantRunFolderName(uint64_t random)
{
    static const char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string name = u"Kelvash-";
    // Shifts from 60 down to 0 in steps of 4 give exactly 16 digits with leading zeros kept, so
    // the name has the same length for every value.
    for (int shift = 60; shift >= 0; shift -= 4)
        name.push_back(kHex[(random >> shift) & 0xF]);
    return name;
}
