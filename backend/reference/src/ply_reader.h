// Reads the Gaussians of a standard 3DGS PLY (binary little-endian; vertex
// properties x y z, f_dc_0..2, opacity as a logit, scale_0..2 as logs,
// rot_0..3 as w x y z). Other properties and the elements after the
// vertices are skipped, so files from other Gaussian writers read too.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "splats.h"

namespace lumora {

struct PlyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

std::vector<Splat> read_gaussian_ply(const std::string& bytes);

}  // namespace lumora
