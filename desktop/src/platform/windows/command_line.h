#pragma once
// A Windows command line from a program and its arguments, quoted so that
// the C runtime's parser (CommandLineToArgvW rules) reads back each
// argument unchanged.
#include <string>
#include <vector>

namespace lumora {

std::wstring quote_argument(const std::wstring& argument);
std::wstring command_line(const std::wstring& program, const std::vector<std::wstring>& args);

}  // namespace lumora
