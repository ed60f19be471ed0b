// The line sculpture's three captures of a scene, rendered on the CPU: the
// studio's depth survey picks three nearby viewpoints (left, centre, right,
// the sides slightly raised) and each is rasterised as the studio viewer
// draws the scene (front-facing Gaussians blended back to front over black).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "splats.h"

namespace lumora {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // row-major, top row first
};

// Where the captures stand, from the depths of the splats in front of the
// home camera (reconstruction frame: z forward).
struct CapturePlan {
  double side;    // sideways offset of the outer viewpoints
  double lift;    // how much higher the outer viewpoints stand
  double target;  // depth of the point all three look at
};
CapturePlan plan_capture(const std::vector<Splat>& splats);

// A camera of the studio's world (y up, looking along −z, the scene turned a
// half turn about x) at `position`, looking at `target`.
struct CapturePose {
  std::array<double, 3> position;
  std::array<double, 3> target;
};

// One view as the studio stage (3:2, 35° vertical) drawn to cover width × height.
RgbaImage render_capture(const std::vector<Splat>& splats, const CapturePose& pose, int width, int height);

// The left, centre and right captures of the plan.
std::array<RgbaImage, 3> capture_three_views(const std::vector<Splat>& splats, int width, int height);

}  // namespace lumora
