/* Stand-in for the system's update installer.
 *   update_installer_standin <package>   appends "<package>\n" to update_installer_standin.log
 *                                        next to itself, ends with the package's "exit=<n>"
 *   update_installer_standin --sleep     waits a minute (a client process to be ended)
 * A package "hold=<ms>" is kept open that long and ends with 0. */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int wmain(int argc, wchar_t** argv)
{
    wchar_t log[MAX_PATH];
    wchar_t* slash;
    FILE* file;
    char text[64] = {0};
    size_t got;
    PVOID redirection = NULL;
    BOOL redirection_off;

    if (argc < 2)
        return 2;
    if (wcscmp(argv[1], L"--sleep") == 0) {
        Sleep(60000);
        return 0;
    }
    GetModuleFileNameW(NULL, log, MAX_PATH);
    slash = wcsrchr(log, L'\\');
    if (slash)
        wcscpy(slash + 1, L"update_installer_standin.log");
    /* A 32-bit build placed in the 64-bit system folder, as the system's installer is there,
       writing beside itself would be sent to the 32-bit system folder: the log goes beside the
       program that ran. */
    redirection_off = Wow64DisableWow64FsRedirection(&redirection);
    file = _wfopen(log, L"ab");
    if (redirection_off)
        Wow64RevertWow64FsRedirection(redirection);
    if (file) {
        char utf8[MAX_PATH * 4];
        int length = WideCharToMultiByte(CP_UTF8, 0, argv[1], -1, utf8, sizeof utf8, NULL, NULL);
        if (length > 0)
            fprintf(file, "%s\n", utf8);
        fclose(file);
    }
    file = _wfopen(argv[1], L"rb");
    if (!file)
        return 1;
    got = fread(text, 1, sizeof text - 1, file);
    text[got] = 0;
    /* "hold=<ms>": keeps the package open that long (an installer still at work), then 0 */
    if (strncmp(text, "hold=", 5) == 0) {
        Sleep((DWORD)strtoul(text + 5, NULL, 10));
        fclose(file);
        return 0;
    }
    fclose(file);
    if (strncmp(text, "exit=", 5) != 0)
        return 1;
    return (int)strtoul(text + 5, NULL, 10);
}
