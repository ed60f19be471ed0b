// Whether a text is exactly `size` lower-case hex digits: the form of the
// service's random identifiers and file name tags.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace lumora {

inline bool is_lower_hex(std::string_view text, std::size_t size) {
  return text.size() == size && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

}  // namespace lumora
