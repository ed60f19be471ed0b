// Scene file formats: the full Gaussian PLY, the 32-byte `.splat` viewer
// scene and its light preview.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "splats.h"

namespace lumora {

// Binary little-endian PLY with x y z, f_dc_0..2 (SH DC colour), opacity
// (logit), scale_0..2 (log), rot_0..3 (w x y z).
void write_ply(std::ostream& out, const std::vector<Splat>& splats);

// 32 bytes per splat: position 3×f32, scale 3×f32 (linear), RGBA u8,
// rotation u8×4 (w x y z, q·128+128).
void write_splat(std::ostream& out, const std::vector<Splat>& splats);

// The light preview: the splats flagged for it, enlarged to cover the gaps.
std::vector<Splat> preview_splats(const std::vector<Splat>& splats);

// Light preview from `.splat` bytes (for scenes whose preview is missing):
// every fourth record kept, enlarged.
std::string preview_from_splat_bytes(const std::string& splat);

constexpr float kShC0 = 0.28209479177387814f;

}  // namespace lumora
