#include <cstdio>
#include <fstream>
#include <iostream>

#include "sed_io.h"

namespace sedstub {
namespace {

// Reads to the end; a failure other than reaching the end is a read error.
bool ReadStream(std::istream& in, std::string& data)
{
    char chunk[65536];
    // The last short read sets the fail state but still delivers bytes, so gcount is checked too:
    // 65537 bytes arrive as 65536 and then 1.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0)
        data.append(chunk, size_t(in.gcount()));
    return in.eof() && !in.bad();
}

} // namespace

ReadResult ReadWholeFile(const std::string& name, std::string& data)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return ReadResult::CannotOpen;
    return ReadStream(in, data) ? ReadResult::Read : ReadResult::ReadError;
}

bool ReadStandardInput(std::string& data)
{
    char chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0)
        data.append(chunk, got);
    // fread returns 0 both at the end and on an error; only ferror separates them.
    return !std::ferror(stdin);
}

bool ReplaceFileContents(const std::string& name, const std::string& data)
{
    const std::string temp = name + ".sedtmp";
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(data.data(), std::streamsize(data.size()));
    // Closing writes out the buffered bytes, so the stream is tested only afterwards. A failed
    // open shows up in the same test.
    out.close();
    if (!out || std::rename(temp.c_str(), name.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool WriteStandardOutput(const std::string& data)
{
    std::cout.write(data.data(), std::streamsize(data.size()));
    return bool(std::cout.flush());
}
void WriteError(const std::string& text)
{
    std::cerr << text;
}

} // namespace sedstub

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    return sedstub::SedMain(args);
}
