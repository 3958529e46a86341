#pragma once

#include <cstdint>
#include <string>

// Code-page conversions of RAR entry names. On Windows: OEM and Unicode names to the ANSI
// code page (never best-fit look-alikes) and to UTF-16. Elsewhere the OEM bytes are kept
// as they are (read as Latin-1 for UTF-16) and Unicode names become UTF-8.
std::string RarOemNameToAnsi(const std::string& oem);
std::u16string RarOemNameToWide(const std::string& oem);
std::string RarWideNameToAnsi(const std::u16string& wide);
