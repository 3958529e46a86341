/*
 * Does the same file and stream access through Win32 handles. Names and arguments are UTF-8 inside
 * the program and are converted to UTF-16 at the system calls. ReadHandle and WriteHandle serve
 * files and standard streams alike, while the Handle class closes only the files opened here.
 */
#include <windows.h>

#include <algorithm>

#include "sed_io.h"

namespace sedstub {
namespace {

// The first call measures, the second converts. Empty text returns early because
// MultiByteToWideChar treats a length of 0 as an error.
std::wstring Wide(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring w(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), &w[0], n);
    return w;
}

std::string Narrow(const wchar_t* w)
{
    int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
    // The count includes the terminator, so 1 means empty text and 0 a failed conversion.
    if (n <= 1)
        return std::string();
    std::string s(size_t(n - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

// A pipe whose writer has closed ends with ERROR_BROKEN_PIPE: that is the end of the input.
// Any other failure is a read error, never a short input.
bool ReadHandle(HANDLE h, std::string& data)
{
    char chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &got, nullptr))
            return GetLastError() == ERROR_BROKEN_PIPE;
        if (got == 0)
            return true;
        data.append(chunk, got);
    }
}

bool WriteHandle(HANDLE h, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        // A DWORD cannot hold every size_t, so the data goes out in pieces of at most 1 MiB: 2.5
        // MiB takes at least three writes.
        DWORD part = DWORD(std::min<size_t>(data.size() - done, 1 << 20));
        DWORD wrote = 0;
        // A write that succeeds with 0 bytes counts as a failure; otherwise the loop would never
        // advance.
        if (!WriteFile(h, data.data() + done, part, &wrote, nullptr) || wrote == 0)
            return false;
        done += wrote;
    }
    return true;
}

// Sole owner of a file handle, closing it on every way out of the scope.
class Handle {
public:
    explicit Handle(HANDLE h) : m_h(h) {}
    ~Handle()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
    }
    // A copy would close the same handle a second time.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return m_h; }
    void Close()
    {
        if (m_h != INVALID_HANDLE_VALUE)
            CloseHandle(m_h);
        // Marks the handle as closed, so the destructor leaves it alone.
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};

} // namespace

ReadResult ReadWholeFile(const std::string& name, std::string& data)
{
    Handle h(CreateFileW(Wide(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE)
        return ReadResult::CannotOpen;
    return ReadHandle(h.get(), data) ? ReadResult::Read : ReadResult::ReadError;
}

bool ReadStandardInput(std::string& data)
{
    // Not wrapped in Handle, since the process's standard handles are not this function's to
    // close.
    return ReadHandle(GetStdHandle(STD_INPUT_HANDLE), data);
}

bool ReplaceFileContents(const std::string& name, const std::string& data)
{
    const std::wstring target = Wide(name);
    const std::wstring temp = target + L".sedtmp";
    // Replaces any leftover temporary file, and a share mode of 0 keeps others out during the
    // write.
    Handle h(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr));
    if (h.get() == INVALID_HANDLE_VALUE)
        return false;
    const bool written = WriteHandle(h.get(), data);
    // Must come before the move and the delete: the file was opened without delete sharing, so
    // both would fail while it is open.
    h.Close();
    if (!written || !MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

bool WriteStandardOutput(const std::string& data)
{
    return WriteHandle(GetStdHandle(STD_OUTPUT_HANDLE), data);
}
void WriteError(const std::string& text)
{
    WriteHandle(GetStdHandle(STD_ERROR_HANDLE), text);
}

} // namespace sedstub

int wmain(int argc, wchar_t** argv)
{
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i)
        args.push_back(sedstub::Narrow(argv[i]));
    return sedstub::SedMain(args);
}
