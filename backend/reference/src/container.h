// The compressed scene container (media type
// application/vnd.lumora.splat+gzip): a lossless packing of `.splat` bytes.
//
//   0  8  magic "LMSGZ001"
//   8  4  unpacked length L (u32 LE, multiple of 32)
//  12  4  block size S in records (u32 LE, 1..65536)
//  16  4  transform T (u32 LE): 1 byte planes, 2 byte planes with XOR delta
//  20  …  one gzip stream of the transformed bytes
#pragma once

#include <cstdint>
#include <string>

namespace lumora {

constexpr const char* kContainerMediaType = "application/vnd.lumora.splat+gzip";
constexpr uint32_t kContainerMaxLength = 335'544'320;

// Packs `splat` (a non-empty multiple of 32 bytes, at most 320 MiB).
// Throws std::invalid_argument otherwise.
std::string encode_container(const std::string& splat, uint32_t block_records = 65536,
                             uint32_t transform = 2, int gzip_level = 5);

}  // namespace lumora
