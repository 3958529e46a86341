// Opening a registry key path without following registry links on the way: the path is walked
// one component at a time, each opened from the key held before it with REG_OPTION_OPEN_LINK,
// and a component that is a link is refused. A link planted anywhere on the path (not only at
// its end) can then never lead a write to another key.
#pragma once

#include <windows.h>

#include <string>

enum class KeyPathResult {
    Opened,
    Missing, // a component does not exist (and was not to be created)
    Refused, // a component is a registry link
    Failed, // no access, or a component could not be created
};

// Opens root\path ("A\B\C") with `access` for the last key (the keys on the way are opened for
// query and, when creating, for adding sub-keys). create: missing components are created, each
// relative to the held key above it. The caller closes *key.
KeyPathResult OpenKeyPathWithoutLinks(HKEY root, const std::wstring& path, REGSAM access,
                                      bool create, HKEY* key);

// The key is a registry link (opened itself, with REG_OPTION_OPEN_LINK).
bool IsRegistryLink(HKEY key);

// The deepest key of root\path that exists, walked as above. Opened: the whole path exists;
// Missing: only `components` of its components do, *key is the deepest of them (nullptr when
// none does). The caller closes *key.
KeyPathResult OpenDeepestExistingKey(HKEY root, const std::wstring& path, REGSAM access, HKEY* key,
                                     size_t* components);
