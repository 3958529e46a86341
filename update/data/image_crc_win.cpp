/*
 * Computes the CRC of the running launcher's file, or of an image passed in, with the placeholder
 * data left out. Without an image, GetLauncherImageCrc reads the file through OpenOwnImage and
 * ReadWhole. It then looks for each marker in the bytes, takes the length to skip from the running
 * module's own resource and hands the ranges to ImageCrcWithout.
 */
#include "update/data/image_crc.h"

#include <windows.h>

#include <string>

#include "foundation/file_system_win.h"

namespace {

// Opens the running launcher's file, trying 11 times 250 ms apart.
HANDLE OpenOwnImage(uint32_t& error)
{
    const std::wstring own = GetModuleFilePath();
    if (own.empty()) {
        error = GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND;
        return INVALID_HANDLE_VALUE;
    }
    // An install folder deep enough to pass MAX_PATH must not read as a new launcher.
    const std::wstring path = ExtendedLengthPath(own);
    for (int attempt = 0; attempt < 11; ++attempt) {
        // Sharing only reads makes the open fail while another process has the file open for
        // writing; the retries wait about 2.75 s in all.
        HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h != INVALID_HANDLE_VALUE)
            return h;
        error = GetLastError();
        Sleep(250);
    }
    return INVALID_HANDLE_VALUE;
}

bool ReadWhole(HANDLE h, std::string& out)
{
    LARGE_INTEGER size;
    // The upper limit keeps every count passed to ReadFile within a DWORD.
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0 || size.QuadPart > 0x7FFFFFFF)
        return false;
    out.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    while (done < out.size()) {
        DWORD got = 0;
        if (!ReadFile(h, &out[done], static_cast<DWORD>(out.size() - done), &got, nullptr) ||
            got == 0)
            break;
        done += got;
    }
    out.resize(done);
    return true;
}

// Gives 0 for a resource that is missing or cannot be loaded, and the caller then excludes nothing
// for it.
DWORD OwnResourceSize(const PlaceholderResource& placeholder)
{
    HRSRC info = FindResourceW(nullptr, MAKEINTRESOURCEW(placeholder.id), placeholder.type);
    if (!info)
        return 0;
    HGLOBAL loaded = LoadResource(nullptr, info);
    if (!loaded || !LockResource(loaded))
        return 0;
    return SizeofResource(nullptr, info);
}

} // namespace

uint32_t GetLauncherImageCrc(const uint8_t* image, size_t length, uint32_t& crc)
{
    std::string own;
    if (!image) {
        uint32_t error = 0;
        HANDLE h = OpenOwnImage(error);
        if (h == INVALID_HANDLE_VALUE)
            return error;
        const bool read = ReadWhole(h, own);
        CloseHandle(h);
        if (!read)
            return ERROR_READ_FAULT;
        // image now points into own, which is declared outside this block so that it lives until
        // the CRC is done.
        image = reinterpret_cast<const uint8_t*>(own.data());
        length = own.size();
    }
    std::vector<ImageRange> excluded;
    for (const PlaceholderResource& placeholder : kPlaceholderResources) {
        const int64_t at = FindLastOccurrence(image, length, placeholder.marker);
        if (at < 0)
            continue;
        const DWORD size = OwnResourceSize(placeholder);
        if (size == 0)
            continue;
        // A marker at 1000 with a resource of 200 bytes excludes 1000 to 1199, marker included.
        excluded.push_back({static_cast<uint64_t>(at), static_cast<uint64_t>(at) + size});
    }
    crc = ImageCrcWithout(image, length, excluded);
    return 0;
}
