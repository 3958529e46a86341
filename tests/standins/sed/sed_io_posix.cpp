#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "sed_io.h"

namespace sedstub {

bool ReadWholeFile(const std::string& name, std::string& data)
{
    std::ifstream in(name, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
    return true;
}

bool ReadStandardInput(std::string& data)
{
    data.assign(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
    return true;
}

bool ReplaceFileContents(const std::string& name, const std::string& data)
{
    const std::string temp = name + ".sedtmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out.write(data.data(), std::streamsize(data.size())))
            return false;
    }
    return std::rename(temp.c_str(), name.c_str()) == 0;
}

void WriteStandardOutput(const std::string& data)
{
    std::cout.write(data.data(), std::streamsize(data.size()));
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
