/*
 * Writes the launcher image's checksum, or an error text when it cannot be computed, to crc.txt in
 * the current directory, and reports success when both the checksum and the complete write
 * succeeded.
 */
#include "launcher/logic/logic.h"

#include <cstdio>
#include <cstring>

#include "update/data/image_crc.h"

bool WriteCrcFile()
{
    uint32_t crc = 0;
    uint32_t error = GetLauncherImageCrc(nullptr, 0, crc);

    HANDLE file = CreateFileW(L"crc.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A read-only file left by an earlier run must not block the next one.
        DWORD attributes = GetFileAttributesW(L"crc.txt");
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            // DeleteFileW refuses a read-only file, so the attribute is cleared first.
            SetFileAttributesW(L"crc.txt", attributes & ~FILE_ATTRIBUTE_READONLY);
            DeleteFileW(L"crc.txt");
        }
        return false;
    }
    char text[64];
    // Success gives bare decimal digits, such as "305419896"; a failure with code 5 gives "error
    // 5". The terminating zero is not written to the file.
    if (error == 0)
        std::snprintf(text, sizeof(text), "%u", static_cast<unsigned>(crc));
    else
        std::snprintf(text, sizeof(text), "%s %d", "error", static_cast<int>(error));
    DWORD written = 0;
    DWORD length = static_cast<DWORD>(std::strlen(text));
    bool ok = WriteFile(file, text, length, &written, nullptr) && written == length;
    CloseHandle(file);
    return ok && error == 0;
}
