/*
 * Wraps Win32 file, version and text calls behind standard strings and reports failure as false or
 * an empty string. Folder creation works from the outermost missing parent inwards and removal
 * from the contents outwards, both by recursion. No state is kept between calls except what is on
 * the disk.
 */
#include "update/actions/file_ops_win.h"

#include <windows.h>

#include <cstdio>
#include <vector>

namespace fileops {

bool FileExists(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // count as a folder.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsReparsePoint(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool CreateFolderPath(const std::wstring& folder) {
    std::wstring path = folder;
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/')) path.pop_back();
    if (path.empty()) return false;
    if (FolderExists(path)) return true;
    const size_t sep = path.find_last_of(L"\\/");
    // Recursion stops at a name without a separator, at a leading separator and after a drive
    // colon: C:\a\b first creates C:\a, and C: itself is not attempted.
    if (sep != std::wstring::npos && sep > 0 && path[sep - 1] != L':') {
        if (!CreateFolderPath(path.substr(0, sep))) return false;
    }
    // CreateDirectoryW also fails when another process has just made the folder; the second test
    // turns that case into success.
    return CreateDirectoryW(path.c_str(), nullptr) || FolderExists(path);
}

bool DeleteFileForce(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    // DeleteFileW refuses read-only files. The other attributes are kept as they were.
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), a & ~DWORD(FILE_ATTRIBUTE_READONLY));
    return DeleteFileW(path.c_str()) != 0;
}

bool RemoveFolderTree(const std::wstring& folder) {
    std::wstring root = folder;
    while (root.size() > 3 && root.back() == L'\\') root.pop_back();
    if (root.size() <= 3) return false;
    // When the folder itself is a link, only the link is removed: the first call handles a link to
    // a folder, the second a link to a file.
    if (IsReparsePoint(root)) return RemoveDirectoryW(root.c_str()) || DeleteFileW(root.c_str());
    bool ok = true;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((root + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            // Following ".." would take the recursion up into the parent folder and delete that as
            // well.
            if (name == L"." || name == L"..") continue;
            const std::wstring path = root + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // the link goes, whatever it points at stays
                if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                    ok = RemoveDirectoryW(path.c_str()) && ok;
                else
                    ok = DeleteFileForce(path) && ok;
            } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The call stands before "&& ok" so that it still runs after an earlier failure;
                // one locked file does not keep the rest from being removed.
                ok = RemoveFolderTree(path) && ok;
            } else {
                ok = DeleteFileForce(path) && ok;
            }
        } while (FindNextFileW(find, &data));
        // The search handle keeps the folder in use, so it has to be closed before the folder can
        // go.
        FindClose(find);
    }
    return RemoveDirectoryW(root.c_str()) && ok;
}

std::wstring GetTempFolder() {
    wchar_t buffer[MAX_PATH + 2] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    // With too small a buffer the call returns the needed size, so a count above MAX_PATH is
    // treated as no path.
    std::wstring path(buffer, n <= MAX_PATH ? n : 0);
    if (!path.empty() && path.back() != L'\\') path += L'\\';
    return path;
}

std::wstring GetRunningProgramPath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) return std::wstring();
        // A count equal to the buffer size means the path was cut off, so the buffer doubles from
        // 260 up to 33280 characters before giving up.
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        if (buffer.size() >= 32768) return std::wstring();
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring GetFolderPart(const std::wstring& path) {
    const size_t sep = path.find_last_of(L"\\/");
    return sep == std::wstring::npos ? std::wstring() : path.substr(0, sep);
}

std::string GetFileVersionText(const std::wstring& path) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) return std::string();
    std::vector<uint8_t> data(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data())) return std::string();
    // The pointer will refer to memory inside data, so it is usable only while that vector lives.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
        length < sizeof(VS_FIXEDFILEINFO))
        return std::string();
    char text[64];
    // Each 32-bit half packs two 16-bit parts: 0x00010002 and 0x0000000F give 1.2.0.15.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", int(HIWORD(info->dwFileVersionMS)),
                  int(LOWORD(info->dwFileVersionMS)), int(HIWORD(info->dwFileVersionLS)),
                  int(LOWORD(info->dwFileVersionLS)));
    return text;
}

std::wstring Utf8ToWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The explicit length keeps a terminating null out of the count, so n is the exact string
    // size. With flags 0, malformed bytes are replaced instead of refused, unlike in
    // Utf8ToUtf16Strict.
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring out(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n);
    return out;
}

std::string WideToUtf8(const std::wstring& text) {
    if (text.empty()) return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace fileops
