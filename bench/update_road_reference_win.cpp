// The reference of the update-road benchmark: plain blocking WinINet, one request per file, each
// body written to a file as it arrives; nothing is checked or unpacked.
//   update_road_reference BASE_URL LIST_FILE OUT_DIR
// LIST_FILE names one file below BASE_URL per line (kept in OUT_DIR under its last name). Prints the bytes fetched and the seconds from
// the first request to the last file written.
#include <windows.h>
#include <wininet.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::wstring Widen(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

// One file into OUT_DIR; returns its byte count, or -1 when the request fails.
long long Fetch(HINTERNET session, const std::string& url, const std::wstring& target)
{
    HINTERNET request = InternetOpenUrlW(session, Widen(url).c_str(), nullptr, 0,
                                         INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    if (request == nullptr)
        return -1;
    DWORD status = 0;
    DWORD size = sizeof(status);
    HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size,
                   nullptr);
    HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    long long total = status == 200 && file != INVALID_HANDLE_VALUE ? 0 : -1;
    std::vector<char> buffer(64 * 1024);
    DWORD read = 0;
    while (total >= 0 &&
           InternetReadFile(request, buffer.data(), static_cast<DWORD>(buffer.size()), &read) &&
           read > 0) {
        DWORD written = 0;
        if (!WriteFile(file, buffer.data(), read, &written, nullptr) || written != read)
            total = -1;
        else
            total += read;
    }
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    InternetCloseHandle(request);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: update_road_reference BASE_URL LIST_FILE OUT_DIR\n");
        return 2;
    }
    std::vector<std::string> names;
    std::ifstream list(argv[2]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            names.push_back(line);
    }
    HINTERNET session =
        InternetOpenW(L"update_road_reference", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    if (session == nullptr)
        return 3;
    LARGE_INTEGER frequency;
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    long long bytes = 0;
    for (const std::string& name : names) {
        const std::string leaf = name.substr(name.find_last_of('/') + 1);
        long long got =
            Fetch(session, std::string(argv[1]) + name, Widen(std::string(argv[3]) + "\\" + leaf));
        if (got < 0) {
            std::fprintf(stderr, "reference: %s failed\n", name.c_str());
            return 1;
        }
        bytes += got;
    }
    QueryPerformanceCounter(&end);
    InternetCloseHandle(session);
    double seconds = static_cast<double>(end.QuadPart - start.QuadPart) /
                     static_cast<double>(frequency.QuadPart);
    std::printf("reference_bytes %lld\nreference_seconds %.3f\n", bytes, seconds);
    return 0;
}
