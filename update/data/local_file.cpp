#include "update/data/local_file.h"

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
