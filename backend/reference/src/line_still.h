// The still picture of a line sculpture: its strokes seen from its first
// viewpoint, drawn as opaque coloured lines of the viewer's width on a
// transparent background (nearest lines in front), encoded as WebP.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "splat_capture.h"

namespace lumora {

// What the still needs of the sculpture's description.
struct LineSculptureInfo {
  int strokes = 0;
  int points = 0;
  double pos_scale = 0;
  double line_width = 0;
  double aspect = 0;                  // width / height of the captures
  std::array<double, 3> eye{};        // first viewpoint, looking at the centre
  double fov_degrees = 0;             // vertical field of view there
};

// Draws the stroke data at `height` pixels high (width from the aspect).
// Throws std::runtime_error when the data does not match the description.
RgbaImage draw_line_still(const LineSculptureInfo& info, const std::vector<uint8_t>& strokes, int height);

// Lossy WebP with alpha. Throws std::runtime_error when encoding fails.
std::string encode_webp_rgba(const RgbaImage& image, float quality);

}  // namespace lumora
