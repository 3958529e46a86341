// The WinINet functions of the net library, resolved at run time from the system folder's
// wininet.dll. It is no KnownDLL on current Windows: imported statically, a copy planted beside
// the launcher (which runs from Downloads) would be loaded instead.
#pragma once

#include <windows.h>
#include <wininet.h>

#include <string>

namespace NetEx {

struct WinInetFunctions {
    decltype(&::InternetOpenA) InternetOpenA;
    decltype(&::InternetConnectA) InternetConnectA;
    decltype(&::InternetCloseHandle) InternetCloseHandle;
    decltype(&::InternetSetStatusCallbackA) InternetSetStatusCallbackA;
    decltype(&::InternetQueryOptionA) InternetQueryOptionA;
    decltype(&::InternetSetOptionA) InternetSetOptionA;
    decltype(&::InternetQueryDataAvailable) InternetQueryDataAvailable;
    decltype(&::InternetReadFileExA) InternetReadFileExA;
    decltype(&::InternetCrackUrlA) InternetCrackUrlA;
    decltype(&::InternetCreateUrlA) InternetCreateUrlA;
    decltype(&::HttpOpenRequestA) HttpOpenRequestA;
    decltype(&::HttpSendRequestA) HttpSendRequestA;
    decltype(&::HttpQueryInfoA) HttpQueryInfoA;
};

// Fills the table from the system folder's DLL of that name. False when the DLL or a function
// is missing; `missing` then names the first one missing ("wininet.dll",
// "InternetOpenA of wininet.dll").
bool ResolveWinInet(const wchar_t* dllName, WinInetFunctions& table, std::string& missing);

// Resolves wininet.dll once for the process; false (with what is missing) when it cannot be used.
// The transport calls it before it opens its session.
bool LoadWinInet(std::string& missing);

// The table of a successful LoadWinInet. Only code that holds WinINet handles calls it, and
// such handles exist only once the table was loaded.
const WinInetFunctions& WinInet();

} // namespace NetEx
