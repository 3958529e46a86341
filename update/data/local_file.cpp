#include "update/data/local_file.h"

#include "update/data/text_convert.h"

namespace {

LocalWriteFault* g_writeFault = nullptr;

// Made on first use: a test seam may set it from another file's static initialiser.
std::function<void()>& ReadHook()
{
    static std::function<void()> hook;
    return hook;
}

std::string FileNamePart(const std::u16string& path)
{
    const size_t cut = path.find_last_of(u"\\/");
    return Utf16ToUtf8(cut == std::u16string::npos ? path : path.substr(cut + 1));
}

// The fault of the file at `path`, or null.
LocalWriteFault* FaultFor(const std::u16string& path)
{
    LocalWriteFault* fault = g_writeFault;
    if (!fault || fault->onlyFile.empty())
        return fault;
    const std::string name = FileNamePart(path);
    return name == fault->onlyFile || name == fault->onlyFile + ".tmp" ? fault : nullptr;
}

} // namespace

void SetLocalReadHookForTest(std::function<void()> hook)
{
    ReadHook() = std::move(hook);
}

void BeforeLocalRead()
{
    if (ReadHook())
        ReadHook()();
}

void SetLocalWriteFaultForTest(LocalWriteFault* fault)
{
    g_writeFault = fault;
}

size_t AllowLocalWrite(const std::u16string& path, size_t length)
{
    LocalWriteFault* fault = FaultFor(path);
    if (!fault)
        return length;
    if (fault->cut)
        return 0;
    fault->steps.push_back("write " + FileNamePart(path));
    if (fault->bytesLeft >= 0 && static_cast<uint64_t>(fault->bytesLeft) < length) {
        length = static_cast<size_t>(fault->bytesLeft);
        fault->bytesLeft = 0;
        fault->cut = true;
        return length;
    }
    if (fault->bytesLeft >= 0)
        fault->bytesLeft -= static_cast<int64_t>(length);
    return length;
}

bool AllowLocalStep(const char* step, const std::u16string& path)
{
    LocalWriteFault* fault = FaultFor(path);
    if (!fault)
        return true;
    // Once the limit is used up the process is gone: not even a step without bytes happens.
    if (fault->cut || fault->bytesLeft == 0) {
        fault->cut = true;
        return false;
    }
    fault->steps.push_back(std::string(step) + " " + FileNamePart(path));
    return true;
}

// Reading a whole file is the same on every platform: only CLocalFileReader differs.
bool ReadWholeLocalFile(const std::u16string& path, std::string& out, uint32_t* error)
{
    CLocalFileReader reader;
    if (!reader.Open(path)) {
        if (error)
            *error = reader.LastError();
        return false;
    }
    out.clear();
    if (reader.Size() > 0)
        out.reserve(static_cast<size_t>(reader.Size()));
    char chunk[65536];
    for (;;) {
        const int64_t n = reader.Read(chunk, sizeof chunk);
        if (n < 0) {
            if (error)
                *error = reader.LastError();
            return false;
        }
        if (n == 0)
            return true;
        out.append(chunk, static_cast<size_t>(n));
    }
}
