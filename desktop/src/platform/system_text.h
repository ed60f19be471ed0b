#pragma once
// Text helpers for files written by other programs (logs, status files).
#include <string>
#include <string_view>

namespace lumora {

// Strict UTF-8 check (no overlong forms, no surrogates, at most U+10FFFF).
bool is_valid_utf8(std::string_view bytes);
// Decodes UTF-8, replacing every invalid sequence with U+FFFD.
std::string utf8_lossy(std::string_view bytes);
// A copy with ASCII letters in lower case.
std::string ascii_lower(std::string text);
// Without ASCII white space at either end.
std::string_view trim(std::string_view text);

}  // namespace lumora
