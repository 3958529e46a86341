/*
 * Judges names, paths and registry keys purely as text, without touching the disk or the registry,
 * so a link is not seen through here. Paths are cut at each backslash and every piece must pass
 * IsPlainComponentName, on which the file, folder and shortcut checks rest; registry keys get a
 * looser test of their own. Containment is decided on case-folded text, and IsAllowedInstallFolder
 * applies it to root lists supplied by its caller.
 */
#include "assistant/safety_checks.h"

#include "assistant/assistant_texts.h"

namespace {

// Empty pieces are kept on purpose: "a\\b" with a doubled, leading or trailing backslash yields an
// empty part, which the callers then refuse.
std::vector<std::u16string> SplitBackslash(const std::u16string& text)
{
    std::vector<std::u16string> parts;
    size_t start = 0;
    for (;;) {
        size_t pos = text.find(u'\\', start);
        if (pos == std::u16string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, pos - start));
        start = pos + 1;
    }
}

bool AllPlain(const std::vector<std::u16string>& parts, size_t from)
{
    for (size_t i = from; i < parts.size(); ++i) {
        if (!IsPlainComponentName(parts[i]))
            return false;
    }
    return true;
}

} // namespace

bool IsPlainComponentName(const std::u16string& name)
{
    if (name.empty() || name == u"." || name == u"..")
        return false;
    for (char16_t c : name) {
        if (c < 0x20 || c == 0x7F)
            return false;
        switch (c) {
        case u'\\':
        case u'/':
        case u':':
        case u'*':
        case u'?':
        case u'"':
        case u'<':
        case u'>':
        case u'|':
            return false;
        default:
            break;
        }
    }
    char16_t last = name.back();
    return last != u'.' && last != u' ';
}

bool IsAllowedShortcutName(const std::u16string& name)
{
    return IsPlainComponentName(name) && !EqualsIgnoreCase(name, u"Startup");
}

bool IsAllowedProductRegPath(const std::u16string& regPath)
{
    std::vector<std::u16string> parts = SplitBackslash(regPath);
    if (parts.size() < 2 || !EqualsIgnoreCase(parts[0], u"SOFTWARE"))
        return false;
    // Looser than IsPlainComponentName: a slash, a colon or a trailing dot passes, as only the
    // backslash separates registry keys.
    for (size_t i = 1; i < parts.size(); ++i) {
        const std::u16string& part = parts[i];
        if (part.empty() || part == u"." || part == u"..")
            return false;
        for (char16_t c : part) {
            if (c < 0x20 || c == 0x7F)
                return false;
        }
    }
    static const char16_t* const kSystemKeys[] = {u"microsoft", u"classes", u"policies",
                                                  u"wow6432node"};
    for (const char16_t* key : kSystemKeys) {
        // Only the component right below SOFTWARE is compared, and it is folded first, so the
        // names in the list must stay lower case.
        if (FoldAscii(parts[1]) == key)
            return false;
    }
    return true;
}

bool IsSafeRelativePath(const std::u16string& path)
{
    return !path.empty() && AllPlain(SplitBackslash(path), 0);
}

bool IsAbsoluteFolderShape(const std::u16string& folder)
{
    // The shortest accepted folder is "C:\a"; a bare drive root such as "C:\" ends here.
    if (folder.size() < 4)
        return false;
    char16_t drive = folder[0];
    bool letter = (drive >= u'A' && drive <= u'Z') || (drive >= u'a' && drive <= u'z');
    if (!letter || folder[1] != u':' || folder[2] != u'\\')
        return false;
    return AllPlain(SplitBackslash(folder.substr(3)), 0);
}

bool IsSameOrBelow(const std::u16string& path, const std::u16string& root)
{
    std::u16string p = FoldAscii(path);
    std::u16string r = FoldAscii(root);
    while (!r.empty() && r.back() == u'\\')
        r.pop_back();
    if (r.empty())
        return false;
    if (p == r)
        return true;
    // The character after the root must be a backslash, or "C:\Application" would count as lying
    // below "C:\App".
    return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == u'\\';
}

bool IsStrictlyBelow(const std::u16string& path, const std::u16string& folder)
{
    std::u16string root = folder;
    while (!root.empty() && root.back() == u'\\')
        root.pop_back();
    // Being longer and at or below the root proves a backslash at root.size(), so the substr below
    // starts just past it; "C:\App\" leaves an empty rest and is refused.
    if (!IsSameOrBelow(path, root) || path.size() <= root.size())
        return false;
    return IsSafeRelativePath(path.substr(root.size() + 1));
}

bool IsAllowedInstallFolder(const std::u16string& folder,
                            const std::vector<std::u16string>& forbiddenExact,
                            const std::vector<std::u16string>& forbiddenTrees)
{
    if (!IsAbsoluteFolderShape(folder))
        return false;
    for (const std::u16string& root : forbiddenExact) {
        // Testing both directions means equality that ignores case and a trailing backslash on the
        // root. Folders below an exact root stay allowed.
        if (!root.empty() && IsSameOrBelow(folder, root) && IsSameOrBelow(root, folder))
            return false;
    }
    for (const std::u16string& root : forbiddenTrees) {
        if (IsSameOrBelow(folder, root))
            return false;
    }
    return true;
}

bool IsAllowedRenameTarget(const std::u16string& oldFolder, const std::u16string& newFolder)
{
    if (newFolder.size() > 259 || !IsAbsoluteFolderShape(newFolder))
        return false;
    std::u16string oldParent = DirectoryPart(oldFolder);
    std::u16string newParent = DirectoryPart(newFolder);
    // An empty old parent is refused, since it would otherwise match an equally empty new one.
    return !oldParent.empty() && EqualsIgnoreCase(oldParent, newParent) &&
           IsPlainComponentName(FileNamePart(newFolder));
}
