/*
 * Implements the file calls on POSIX systems. Paths pass through NativePath, which converts them
 * to UTF-8 with forward slashes and, when the spelling is not found, looks the name up ignoring
 * case. The file writers and DeleteLocalFile ask AllowLocalStep before they act, and WriteAll asks
 * AllowLocalWrite how many bytes may go out, so a test fault can stop them at a chosen point.
 * CLocalFileReader holds a FILE* in m_handle from a successful Open until Close.
 */
#include "update/data/local_file.h"

#include <cerrno>
#include <cstdio>
#include <strings.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "update/data/text_convert.h"

namespace {

// Windows file names ignore letter case; so that the portable code behaves the same here, a
// path that does not exist as written is looked up component by component ignoring case.
std::string ResolveLetterCase(const std::string& p)
{
    struct stat st;
    // lstat does not follow links, so a link with a missing target counts as found and keeps its
    // spelling.
    if (p.empty() || ::lstat(p.c_str(), &st) == 0)
        return p;
    // A relative path starts from "." so that its first folder can be listed. With an existing
    // folder data, Data/New.txt grows to ./data and then ./data/New.txt, and the "./" is cut off
    // at the end.
    std::string resolved = p[0] == '/' ? "" : ".";
    size_t start = p[0] == '/' ? 1 : 0;
    while (start <= p.size()) {
        size_t end = p.find('/', start);
        if (end == std::string::npos)
            end = p.size();
        const std::string part = p.substr(start, end - start);
        // A component without a match keeps the spelling asked for, so a new file gets the name
        // its caller gave.
        std::string chosen = part;
        const std::string folder = resolved.empty() ? "/" : resolved;
        if (!part.empty() && ::lstat((resolved + "/" + part).c_str(), &st) != 0) {
            if (DIR* dir = ::opendir(folder.c_str())) {
                while (dirent* e = ::readdir(dir)) {
                    if (::strcasecmp(e->d_name, part.c_str()) == 0) {
                        chosen = e->d_name;
                        break;
                    }
                }
                ::closedir(dir);
            }
        }
        if (!part.empty())
            resolved += "/" + chosen;
        start = end + 1;
    }
    // The first component of a relative path is not empty, so resolved is longer than the two
    // characters removed.
    return p[0] == '/' ? resolved : resolved.substr(2);
}

std::string NativePath(const std::u16string& path)
{
    std::string p = Utf16ToUtf8(path);
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    return ResolveLetterCase(p);
}

FILE* OpenForWriting(const std::u16string& path, const char* mode)
{
    // Asked before fopen, because mode "wb" truncates the file as soon as it opens.
    if (!AllowLocalStep("create", path))
        return nullptr;
    return std::fopen(NativePath(path).c_str(), mode);
}

bool WriteAll(FILE* f, const std::u16string& path, const void* data, size_t length)
{
    // With 30 bytes left of a fault's limit and 100 to write, 30 reach the file and the result is
    // false. An empty write is still noted here, but fwrite is skipped.
    const size_t allowed = AllowLocalWrite(path, length);
    return length == 0 || (std::fwrite(data, 1, allowed, f) == allowed && allowed == length);
}

bool WriteWith(const std::u16string& path, const char* mode, const void* data, size_t length)
{
    FILE* f = OpenForWriting(path, mode);
    if (!f)
        return false;
    const bool ok = WriteAll(f, path, data, length);
    // fclose stands first so that the file is closed after a failed write too; it also reports
    // errors from bytes still buffered.
    return std::fclose(f) == 0 && ok;
}

bool FlushToDisk(FILE* f, const std::u16string& path)
{
    // fflush hands the buffered bytes to the system and fsync forces them to the disk; the other
    // way round, fsync would miss them.
    return AllowLocalStep("flush", path) && std::fflush(f) == 0 && ::fsync(::fileno(f)) == 0;
}

} // namespace

bool WriteLocalFile(const std::u16string& path, const void* data, size_t length)
{
    return WriteWith(path, "wb", data, length);
}

bool ReplaceLocalFile(const std::u16string& path, const void* data, size_t length,
                      bool* writeFailed)
{
    if (writeFailed)
        *writeFailed = false;
    const std::u16string temp = path + u".tmp";
    FILE* f = OpenForWriting(temp, "wb");
    if (!f)
        return false;
    // The bytes reach the disk before the name does (see local_file.h).
    const bool written = WriteAll(f, temp, data, length) && FlushToDisk(f, temp);
    if (std::fclose(f) != 0 || !written) {
        if (writeFailed)
            *writeFailed = true;
        // A fault that has cut refuses this step too, so the temporary file stays behind as after
        // a crash.
        if (AllowLocalStep("delete", temp))
            std::remove(NativePath(temp).c_str());
        return false;
    }
    // rename replaces an existing target in one step. NativePath also finds a target spelled in
    // another letter case, so that file is replaced and no second one appears.
    if (!AllowLocalStep("rename", path) ||
        std::rename(NativePath(temp).c_str(), NativePath(path).c_str()) != 0) {
        if (AllowLocalStep("delete", temp))
            std::remove(NativePath(temp).c_str());
        return false;
    }
    return true;
}

bool AppendLocalFile(const std::u16string& path, const void* data, size_t length)
{
    return WriteWith(path, "ab", data, length);
}

int64_t LocalFileSize(const std::u16string& path)
{
    struct stat st;
    // stat follows links, and anything but a regular file gives -1, so LocalFileExists is false
    // for a folder.
    if (::stat(NativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return static_cast<int64_t>(st.st_size);
}

bool LocalFileExists(const std::u16string& path)
{
    return LocalFileSize(path) >= 0;
}

bool DeleteLocalFile(const std::u16string& path)
{
    if (!AllowLocalStep("delete", path))
        return false;
    return ::unlink(NativePath(path).c_str()) == 0;
}

bool ListLocalFolder(const std::u16string& path, std::vector<LocalFolderEntry>& entries)
{
    entries.clear();
    const std::string folder = NativePath(path);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return false;
    while (dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st;
        // lstat describes the link itself, so a link to a folder has isLink set and isFolder
        // clear. An entry removed since readdir is left out.
        if (::lstat((folder + "/" + name).c_str(), &st) != 0)
            continue;
        LocalFolderEntry entry;
        entry.name = Utf8ToUtf16(name);
        entry.isLink = S_ISLNK(st.st_mode);
        entry.isFolder = S_ISDIR(st.st_mode);
        entries.push_back(entry);
    }
    ::closedir(dir);
    return true;
}

bool RemoveLocalFolder(const std::u16string& path)
{
    // rmdir removes only an empty folder.
    return ::rmdir(NativePath(path).c_str()) == 0;
}

bool IsLocalFolder(const std::u16string& path)
{
    struct stat st;
    return ::stat(NativePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

CLocalFileReader::~CLocalFileReader()
{
    Close();
}

bool CLocalFileReader::Open(const std::u16string& path)
{
    Close();
    FILE* f = std::fopen(NativePath(path).c_str(), "rb");
    if (!f) {
        m_error = static_cast<uint32_t>(errno);
        return false;
    }
    // fopen can succeed on a folder in read mode, so the type is checked on the open file.
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = static_cast<uint32_t>(S_ISDIR(st.st_mode) ? EISDIR : errno);
        std::fclose(f);
        return false;
    }
    m_size = static_cast<int64_t>(st.st_size);
    m_handle = f;
    return true;
}

int64_t CLocalFileReader::Read(void* buffer, size_t length)
{
    BeforeLocalRead();
    FILE* f = static_cast<FILE*>(m_handle);
    if (!f)
        return -1;
    const size_t n = std::fread(buffer, 1, length, f);
    // A short count without the error flag is the end of the file: those bytes are returned and
    // the next call gives 0.
    if (n < length && std::ferror(f)) {
        m_error = static_cast<uint32_t>(errno);
        return -1;
    }
    return static_cast<int64_t>(n);
}

void CLocalFileReader::Close()
{
    // m_error is left alone, so LastError still answers after a close.
    if (m_handle)
        std::fclose(static_cast<FILE*>(m_handle));
    m_handle = nullptr;
    m_size = 0;
}
