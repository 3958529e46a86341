/*
 * Looks up the WinINet functions at run time and keeps one table of them for the process.
 * ResolveWinInet does the work for a given DLL name, and the first call of LoadWinInet or WinInet
 * runs it for wininet.dll. The table is all or nothing: one missing function empties it and its
 * name is reported.
 */
#include "net/wininet_functions_win.h"

#include "foundation/system_library_win.h"

namespace NetEx {

namespace {

template <class Function>
void Resolve(HMODULE module, const char* name, Function& slot, std::string& missing)
{
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    // Only the first missing name is kept; later lookups still run but do not replace it.
    if (!slot && missing.empty())
        missing = name;
}

struct LoadedWinInet {
    WinInetFunctions table = {};
    std::string missing;
    bool ok = false;
};

const LoadedWinInet& Loaded()
{
    // The initialiser of a local static runs once, and other threads wait for it. A failed load is
    // kept as well and is not tried again.
    static const LoadedWinInet loaded = [] {
        LoadedWinInet result;
        result.ok = ResolveWinInet(L"wininet.dll", result.table, result.missing);
        return result;
    }();
    return loaded;
}

} // namespace

bool ResolveWinInet(const wchar_t* dllName, WinInetFunctions& table, std::string& missing)
{
    table = WinInetFunctions();
    missing.clear();
    std::string dll;
    // This narrow copy serves only the message, so characters beyond ASCII may become "?"; the
    // load below uses the name as given.
    for (const wchar_t* c = dllName; c && *c; ++c)
        dll += static_cast<char>(*c < 0x80 ? *c : '?');
    HMODULE module = LoadSystemLibrary(dllName);
    if (!module) {
        missing = dll;
        return false;
    }
    Resolve(module, "InternetOpenA", table.InternetOpenA, missing);
    Resolve(module, "InternetConnectA", table.InternetConnectA, missing);
    Resolve(module, "InternetCloseHandle", table.InternetCloseHandle, missing);
    Resolve(module, "InternetSetStatusCallbackA", table.InternetSetStatusCallbackA, missing);
    Resolve(module, "InternetQueryOptionA", table.InternetQueryOptionA, missing);
    Resolve(module, "InternetSetOptionA", table.InternetSetOptionA, missing);
    Resolve(module, "InternetQueryDataAvailable", table.InternetQueryDataAvailable, missing);
    Resolve(module, "InternetReadFileExA", table.InternetReadFileExA, missing);
    Resolve(module, "InternetCrackUrlA", table.InternetCrackUrlA, missing);
    Resolve(module, "InternetCreateUrlA", table.InternetCreateUrlA, missing);
    Resolve(module, "HttpOpenRequestA", table.HttpOpenRequestA, missing);
    Resolve(module, "HttpSendRequestA", table.HttpSendRequestA, missing);
    Resolve(module, "HttpQueryInfoA", table.HttpQueryInfoA, missing);
    if (!missing.empty()) {
        missing += " of " + dll;
        // Clears the functions that were found, so that no partly filled table is left to call
        // through.
        table = WinInetFunctions();
        return false;
    }
    return true;
}

bool LoadWinInet(std::string& missing)
{
    missing = Loaded().missing;
    return Loaded().ok;
}

const WinInetFunctions& WinInet()
{
    return Loaded().table;
}

} // namespace NetEx
