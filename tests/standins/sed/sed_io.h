#pragma once
// File access of the sed stand-in; names are UTF-8.
#include <string>
#include <vector>

namespace sedstub {

enum class ReadResult { Read, CannotOpen, ReadError };
// A read that fails after the open is an error, never the end of the input.
ReadResult ReadWholeFile(const std::string& name, std::string& data);
bool ReadStandardInput(std::string& data);
// Writes next to the file first and then replaces it, so a failed write leaves it intact.
bool ReplaceFileContents(const std::string& name, const std::string& data);
bool WriteStandardOutput(const std::string& data);
void WriteError(const std::string& text);

// The program without its platform entry point.
int SedMain(const std::vector<std::string>& args);

} // namespace sedstub
