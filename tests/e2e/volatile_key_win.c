/* Makes KEY\SUBKEY of HKEY_LOCAL_MACHINE as volatile keys, with the text value NAME = DATA in
   SUBKEY, and keeps them while it runs: volatile_key KEY SUBKEY NAME DATA SECONDS. A volatile
   key takes no lasting sub-key, so a program that tries to create one below KEY fails there.
   Prints "made" once the keys exist. */
#include <windows.h>

#include <stdio.h>

static HKEY CreateVolatile(HKEY parent, const wchar_t* path)
{
    HKEY key = NULL;
    if (RegCreateKeyExW(parent, path, 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL, &key,
                        NULL) != ERROR_SUCCESS)
        return NULL;
    return key;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc != 6) {
        fwprintf(stderr, L"usage: volatile_key KEY SUBKEY NAME DATA SECONDS\n");
        return 2;
    }
    HKEY key = CreateVolatile(HKEY_LOCAL_MACHINE, argv[1]);
    HKEY sub = key ? CreateVolatile(key, argv[2]) : NULL;
    if (!sub)
        return 3;
    DWORD size = (DWORD)((wcslen(argv[4]) + 1) * sizeof(wchar_t));
    if (RegSetValueExW(sub, argv[3], 0, REG_SZ, (const BYTE*)argv[4], size) != ERROR_SUCCESS)
        return 4;
    printf("made\n");
    fflush(stdout);
    Sleep((DWORD)_wtoi(argv[5]) * 1000);
    RegCloseKey(sub);
    RegCloseKey(key);
    return 0;
}
