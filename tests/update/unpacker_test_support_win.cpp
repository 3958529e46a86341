/*
 * Prepares the disk state and archive bytes that the unpacker tests work on. A scratch folder is
 * created under a name of its own and deleted with its content when the object goes; small helpers
 * write, read and probe files in it. The ZIP maker appends a header and data per entry to one
 * string while it collects the directory in a second one, then joins them, because the directory
 * must hold offsets that are known only as the entries are laid down.
 */
#include "unpacker_test_support_win.h"

#include <cstdint>

#include "foundation/crc32.h"

// The process id keeps parallel test processes apart and the counter keeps the folders of one
// process apart. Process ids are reused, so a folder left by an earlier run is removed before the
// new one is created.
CScratchFolder::CScratchFolder()
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static LONG counter = 0;
    m_path = std::wstring(temp) + L"unpk-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
             std::to_wstring(InterlockedIncrement(&counter));
    RemoveTree(m_path);
    CreateDirectoryW(m_path.c_str(), nullptr);
}

CScratchFolder::~CScratchFolder()
{
    RemoveTree(m_path);
}

void RemoveTree(const std::wstring& folder)
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + L"\\" + name;
            // A link to a folder is not entered: only the link is removed, so files outside the
            // tree survive.
            if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                RemoveTree(path);
            } else {
                // DeleteFileW refuses read-only files, so the attribute is cleared first. It also
                // fails on a folder link, which RemoveDirectoryW then takes.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                if (!DeleteFileW(path.c_str()))
                    RemoveDirectoryW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        // The search handle must be closed first, as an open one can keep the folder from being
        // removed.
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD wrote = 0;
    const bool ok =
        bytes.empty() ||
        (WriteFile(h, bytes.data(), DWORD(bytes.size()), &wrote, nullptr) && wrote == bytes.size());
    CloseHandle(h);
    return ok;
}

bool ReadBytes(const std::wstring& path, std::string& bytes)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    // On failure the caller's string keeps its old content.
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bytes.clear();
    char block[65536];
    DWORD got = 0;
    while (ReadFile(h, block, sizeof block, &got, nullptr) && got)
        bytes.append(block, got);
    CloseHandle(h);
    return true;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

namespace {
void Put16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v & 0xFFFF);
    Put16(s, v >> 16);
}
} // namespace

std::string ZipOf(const std::vector<ZipEntry>& entries)
{
    std::string out, directory;
    for (const auto& e : entries) {
        const uint32_t crc = e.data.empty() ? 0 : Crc32(e.data.data(), e.data.size());
        // Taken before the header is appended. A stored first entry a.txt with 3 bytes takes 30 +
        // 5 + 3, so the second starts at 38.
        const uint32_t offset = uint32_t(out.size());
        Put32(out, 0x04034B50);
        Put16(out, 10);
        Put16(out, 0);
        Put16(out, e.method);
        Put32(out, 0);
        Put32(out, crc);
        Put32(out, uint32_t(e.packed.size()));
        Put32(out, uint32_t(e.data.size()));
        Put16(out, uint32_t(e.name.size()));
        Put16(out, 0);
        out += e.name;
        out += e.packed;
        Put32(directory, 0x02014B50);
        Put16(directory, 20);
        Put16(directory, 10);
        Put16(directory, 0);
        Put16(directory, e.method);
        Put32(directory, 0);
        Put32(directory, crc);
        Put32(directory, uint32_t(e.packed.size()));
        Put32(directory, uint32_t(e.data.size()));
        Put16(directory, uint32_t(e.name.size()));
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put16(directory, 0);
        Put32(directory, 0);
        Put32(directory, offset);
        directory += e.name;
    }
    const uint32_t directoryOffset = uint32_t(out.size());
    out += directory;
    Put32(out, 0x06054B50);
    Put16(out, 0);
    Put16(out, 0);
    Put16(out, uint32_t(entries.size()));
    Put16(out, uint32_t(entries.size()));
    Put32(out, uint32_t(directory.size()));
    Put32(out, directoryOffset);
    Put16(out, 0);
    return out;
}

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::vector<ZipEntry> stored;
    for (const auto& e : entries)
        stored.push_back({e.first, e.second, e.second, 0});
    return ZipOf(stored);
}
