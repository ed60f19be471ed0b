#pragma once
// save_work_file calls as the page makes them, and file contents to send.
#include <cstdint>
#include <string>
#include <vector>

#include "command.h"

namespace lumora::testing {

inline CommandRequest piece(std::string folder, std::string file, std::string offset, std::string final_flag,
                            std::vector<std::uint8_t> body) {
  CommandRequest r;
  r.name = "save_work_file";
  r.raw = true;
  r.body = std::move(body);
  r.headers = {{"x-work-folder", std::move(folder)},
               {"x-file-name", std::move(file)},
               {"x-chunk-offset", std::move(offset)},
               {"x-chunk-final", std::move(final_flag)}};
  return r;
}

// Bytes that differ from one position and one seed to the next.
inline std::vector<std::uint8_t> pattern_bytes(std::size_t size, unsigned seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (auto& b : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

}  // namespace lumora::testing
