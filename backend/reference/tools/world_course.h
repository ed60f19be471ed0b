// The explorer's test world: a small courtyard (metres, y up) with flat
// ground, a 0.3 step, a steep ramp and two walls, laid out unevenly so no
// mirror of it matches itself; splats spread over its surfaces.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "glb_writer.h"
#include "splats.h"

namespace lumora::course {

struct Vec3 {
  float x, y, z;
};
using Quad = std::vector<Vec3>;  // four corners

struct Part {
  std::string name;
  std::vector<Quad> quads;
  unsigned char color[3];
};

std::vector<Part> courtyard();
// Another scene: a tower on a plinth far from the courtyard.
std::vector<Part> other_scene();

// Files hold y-down, z-forward data: (x, y, z) → (x, −y, −z); `mirror_x` also negates x.
Vec3 to_file(Vec3 p, bool mirror_x = false);

TriangleMesh mesh_of(const Part& part, bool mirror_x = false);

// `count` splats spread evenly over the parts' area, in file coordinates.
std::vector<Splat> splats_of(const std::vector<Part>& parts, size_t count);

}  // namespace lumora::course
