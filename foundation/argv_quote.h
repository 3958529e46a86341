#pragma once
// Command-line quoting by the rules CommandLineToArgvW reads an argument back with.
#include <string>

// The value as one argument: between double quotes when `always` is set, or when it is empty
// or holds a blank, a tab or a double quote; inside the quotes, a double quote and the
// backslashes before it are escaped, and backslashes before the closing quote are doubled.
std::u16string QuoteArgvArgument(const std::u16string& value, bool always);
