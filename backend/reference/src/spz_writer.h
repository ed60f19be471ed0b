// Writes Gaussian splats as an SPZ file: a gzip stream holding a 16-byte
// header and the splats attribute by attribute (positions in 24-bit fixed
// point, opacity, colour, log scale, rotation), without spherical harmonics.
#pragma once

#include <cstdint>
#include <vector>

#include "splats.h"

namespace lumora {

constexpr uint32_t kSpzMagic = 0x5053474e;  // "NGSP"
constexpr uint32_t kSpzVersion = 2;
constexpr int kSpzFractionalBits = 12;

// The uncompressed SPZ payload (header and attribute blocks).
std::vector<uint8_t> spz_payload(const std::vector<Splat>& splats);

// The SPZ file: the payload in one gzip stream.
std::vector<uint8_t> write_spz(const std::vector<Splat>& splats);

}  // namespace lumora
