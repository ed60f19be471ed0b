// Reads back the .ksplat files this service writes (compression level 1, one
// section, no spherical harmonics), in file order: the order a viewer that
// loads the file holds its splats in.
#pragma once

#include <cstdint>
#include <vector>

#include "splats.h"

namespace lumora {

// Throws std::runtime_error when the file is not of that kind or is cut short.
std::vector<Splat> read_ksplat(const std::vector<uint8_t>& file);

}  // namespace lumora
