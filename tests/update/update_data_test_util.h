// Temporary folders and small file helpers for the update data and checker tests.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "update/data/local_file.h"
#include "update/data/text_convert.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

// A fresh empty folder, removed with everything in it at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
#ifdef _WIN32
        wchar_t base[MAX_PATH + 1];
        GetTempPathW(MAX_PATH, base);
        // The process id keeps test programs that run side by side apart, and the counter, shared
        // by every instance in this process, gives each try a new name. CreateDirectoryW fails on
        // a name that exists, so a folder left by an earlier run is passed over and the next
        // number is tried.
        static int counter = 0;
        for (;;) {
            wchar_t name[MAX_PATH + 64];
            wsprintfW(name, L"%supdtest_%lu_%d", base, GetCurrentProcessId(), ++counter);
            if (CreateDirectoryW(name, nullptr)) {
                path_.assign(reinterpret_cast<const char16_t*>(name));
                break;
            }
        }
#else
        char name[] = "/tmp/updtest_XXXXXX";
        path_ = Utf8ToUtf16(mkdtemp(name));
#endif
    }
    ~TempFolder()
    {
        RemoveTree(path_);
    }
    const std::u16string& path() const
    {
        return path_;
    }
    std::u16string operator/(const std::u16string& relative) const
    {
        return path_ + u"\\" + relative;
    }
    std::string native() const
    {
        std::string p = Utf16ToUtf8(path_);
#ifndef _WIN32
        for (char& c : p)
            if (c == '\\')
                c = '/';
#endif
        return p;
    }

    // Works depth first, because the contents have to go before the folder that holds them. A link
    // to a folder is deleted like a file, so what it points to is not walked or emptied.
    static void RemoveTree(const std::u16string& folder)
    {
        std::vector<LocalFolderEntry> entries;
        if (ListLocalFolder(folder, entries)) {
            for (const LocalFolderEntry& e : entries) {
                const std::u16string full = folder + u"\\" + e.name;
                if (e.isFolder && !e.isLink) {
                    RemoveTree(full);
                } else {
                    DeleteLocalFile(full);
                }
            }
        }
        RemoveLocalFolder(folder);
    }

private:
    std::u16string path_;
};

inline void PutFile(const std::u16string& path, const std::string& bytes)
{
    // Create the parent folders first.
    for (size_t i = path.find(u'\\', 1); i != std::u16string::npos; i = path.find(u'\\', i + 1)) {
        // For x\a\b.txt the parents are x and then x\a; the last part is the file's own name and
        // gets no folder. The results are not checked, since the call also fails for a parent that
        // already exists.
        const std::u16string parent = path.substr(0, i);
#ifdef _WIN32
        CreateDirectoryW(reinterpret_cast<const wchar_t*>(parent.c_str()), nullptr);
#else
        std::string p = Utf16ToUtf8(parent);
        for (char& c : p)
            if (c == '\\')
                c = '/';
        mkdir(p.c_str(), 0755);
#endif
    }
    // On failure ASSERT_TRUE returns from PutFile alone: the calling test is marked as failed but
    // runs on.
    ASSERT_TRUE(WriteLocalFile(path, bytes.data(), bytes.size()));
}

inline std::string GetFile(const std::u16string& path)
{
    std::string bytes;
    ReadWholeLocalFile(path, bytes);
    return bytes;
}

// True when outside tools can be run from the test (native builds only).
inline bool CanRunHostTools()
{
#ifdef _WIN32
    return false;
#else
    return std::system("command -v python3 >/dev/null 2>&1") == 0;
#endif
}
