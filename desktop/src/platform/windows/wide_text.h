#pragma once
// UTF-8 (the host's strings) to and from UTF-16 (the Windows API's strings).
#include <string>
#include <string_view>

namespace lumora {

std::wstring to_wide(std::string_view utf8);
std::string to_utf8(std::wstring_view wide);
// The system's message for a Win32 error code, in UTF-8.
std::string system_error_text(unsigned long code);

}  // namespace lumora
