#include "net/url_resolve.h"

#include <cctype>

namespace NetEx {

namespace {

struct Reference {
    // The flags tell an absent component from an empty one: "p?" has an empty query and keeps its
    // '?' in Join.
    bool hasScheme = false, hasAuthority = false, hasQuery = false, hasFragment = false;
    std::string scheme, authority, path, query, fragment;
};

Reference Split(const std::string& text)
{
    Reference r;
    size_t pos = 0;
    size_t i = 0;
    while (i < text.size() && (std::isalnum(static_cast<unsigned char>(text[i])) ||
                               text[i] == '+' || text[i] == '-' || text[i] == '.'))
        ++i;
    // A colon counts as ending a scheme only if nothing but scheme characters precede it and the
    // first is a letter; "a/b:c" is all path.
    if (i > 0 && i < text.size() && text[i] == ':' &&
        std::isalpha(static_cast<unsigned char>(text[0]))) {
        r.hasScheme = true;
        r.scheme = text.substr(0, i);
        pos = i + 1;
    }
    if (text.compare(pos, 2, "//") == 0) {
        r.hasAuthority = true;
        const size_t end = text.find_first_of("/?#", pos + 2);
        r.authority =
            text.substr(pos + 2, end == std::string::npos ? std::string::npos : end - pos - 2);
        pos = end == std::string::npos ? text.size() : end;
    }
    const size_t pathEnd = text.find_first_of("?#", pos);
    r.path = text.substr(pos, pathEnd == std::string::npos ? std::string::npos : pathEnd - pos);
    pos = pathEnd == std::string::npos ? text.size() : pathEnd;
    if (pos < text.size() && text[pos] == '?') {
        const size_t end = text.find('#', pos);
        r.hasQuery = true;
        r.query =
            text.substr(pos + 1, end == std::string::npos ? std::string::npos : end - pos - 1);
        pos = end == std::string::npos ? text.size() : end;
    }
    if (pos < text.size() && text[pos] == '#') {
        r.hasFragment = true;
        r.fragment = text.substr(pos + 1);
    }
    return r;
}

std::string Merge(const Reference& base, const std::string& path)
{
    // Without the added slash, host "h" and path "x" would run together as "hx".
    if (base.hasAuthority && base.path.empty())
        return "/" + path;
    const size_t slash = base.path.rfind('/');
    // Everything after the base's last slash is replaced: "/a/b" with "c" gives "/a/c".
    return slash == std::string::npos ? path : base.path.substr(0, slash + 1) + path;
}

std::string Join(const Reference& r)
{
    std::string out;
    if (r.hasScheme)
        out += r.scheme + ":";
    if (r.hasAuthority)
        out += "//" + r.authority;
    out += r.path;
    if (r.hasQuery)
        out += "?" + r.query;
    if (r.hasFragment)
        out += "#" + r.fragment;
    return out;
}

} // namespace

std::string RemoveDotSegments(const std::string& path)
{
    std::string input = path;
    std::string output;
    // Each pass shortens the input, so the loop ends. "/a/b/../c" moves "/a" and "/b" to the
    // output, drops "/b" at "/../", then appends "/c" to give "/a/c".
    while (!input.empty()) {
        if (input.compare(0, 3, "../") == 0) {
            input.erase(0, 3);
        } else if (input.compare(0, 2, "./") == 0) {
            input.erase(0, 2);
        } else if (input.compare(0, 3, "/./") == 0) {
            // Two of the three characters go; the remaining slash starts the next segment.
            input.erase(0, 2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.compare(0, 4, "/../") == 0 || input == "/..") {
            input = input.size() == 3 ? "/" : input.substr(3);
            const size_t slash = output.rfind('/');
            // With no segment left to remove the output stays empty, so "/../x" becomes "/x" and
            // cannot climb above the root.
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input.clear();
        } else {
            // The search starts past a leading slash, so that slash travels with its segment.
            const size_t next = input.find('/', input[0] == '/' ? 1 : 0);
            output += input.substr(0, next);
            input.erase(0, next == std::string::npos ? input.size() : next);
        }
    }
    return output;
}

std::string ResolveUrlReference(const std::string& base, const std::string& reference)
{
    const Reference b = Split(base);
    const Reference r = Split(reference);
    Reference t;
    if (r.hasScheme) {
        t = r;
        t.path = RemoveDotSegments(r.path);
    } else {
        if (r.hasAuthority) {
            t = r;
            t.path = RemoveDotSegments(r.path);
        } else {
            if (r.path.empty()) {
                // An empty path means the same document: the base path is kept, and its query too
                // unless the reference has its own.
                t.path = b.path;
                t.hasQuery = r.hasQuery ? true : b.hasQuery;
                t.query = r.hasQuery ? r.query : b.query;
            } else {
                t.path = RemoveDotSegments(r.path[0] == '/' ? r.path : Merge(b, r.path));
                t.hasQuery = r.hasQuery;
                t.query = r.query;
            }
            t.hasAuthority = b.hasAuthority;
            t.authority = b.authority;
        }
        t.hasScheme = b.hasScheme;
        t.scheme = b.scheme;
    }
    // The fragment comes from the reference alone; an empty reference yields the base without its
    // fragment.
    t.hasFragment = r.hasFragment;
    t.fragment = r.fragment;
    return Join(t);
}

} // namespace NetEx
