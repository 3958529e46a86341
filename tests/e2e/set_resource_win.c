/* Replaces or adds one resource of a program file: set_resource PROGRAM TYPE ID FILE.
   The end-to-end runs give a launcher copy their own theme archive this way. */
#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 5) {
        fwprintf(stderr, L"usage: set_resource PROGRAM TYPE ID FILE\n");
        return 2;
    }
    HANDLE file = CreateFileW(argv[4], GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD size = GetFileSize(file, NULL);
    void* data = size != INVALID_FILE_SIZE ? malloc(size ? size : 1) : NULL;
    DWORD read = 0;
    BOOL ok = data && ReadFile(file, data, size, &read, NULL) && read == size;
    CloseHandle(file);
    if (!ok)
        return 4;
    HANDLE update = BeginUpdateResourceW(argv[1], FALSE);
    if (!update)
        return 5;
    ok = UpdateResourceW(update, argv[2], MAKEINTRESOURCEW(_wtoi(argv[3])),
                         MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), data, size);
    if (!EndUpdateResourceW(update, !ok) || !ok)
        return 6;
    free(data);
    return 0;
}
