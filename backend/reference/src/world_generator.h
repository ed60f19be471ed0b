// Builds a walkable world from a developed work: the work's scene, a ground
// that continues the photo's lower part, and a surround continued from the
// photo's edges, all seen from the photo's camera standing at eye height.
// Coordinates are the reconstruction's (x right, y down, z forward, metres);
// the ground is the plane y = kWorldEyeHeight.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "glb_writer.h"
#include "image_io.h"
#include "options.h"
#include "splats.h"
#include "world_collider.h"
#include "world_surround.h"

namespace lumora {

constexpr double kWorldEyeHeight = 1.6;

// How far the world reaches and how densely its ground and surround are laid.
struct WorldSize {
  double radius = 0;        // metres from the start point to the surround
  size_t ground_splats = 0;
  size_t surround_splats = 0;
};

// The size for one of the world model values; nothing for another value.
std::optional<WorldSize> world_size(std::string_view model, Density density);

// The world's layout: the work's scene placed in it, its reach and collider.
struct WorldBuild {
  std::vector<Splat> scene;            // the work's splats, scaled to the world
  std::vector<TriangleMesh> collider;  // ground, dome and the surfaces the photo shows
  WorldSize size;
  double radius = 0;       // of the surround
  double scene_scale = 1;  // applied to the work's scene
  size_t total() const { return scene.size() + size.ground_splats + size.surround_splats; }
};

// The world around `scene` (the work's splats).
WorldBuild build_world(std::vector<Splat> scene, const WorldSize& size);

// The world's splats at a detail level of about `count` splats: the scene
// thinned, then the ground and the surround (coloured by the photo's
// `surround`) laid out afresh at the same share, so they stay evenly spread.
std::vector<Splat> world_splats(const WorldBuild& world, const PhotoSurround& surround,
                                size_t count);

// Splats read back from a viewer scene (`.splat`, 32 bytes a splat).
std::vector<Splat> splats_from_viewer_bytes(std::string_view bytes);

// `count` splats chosen evenly from `splats`, grown across their two larger
// axes to cover the room the others leave.
std::vector<Splat> thin_splats(const std::vector<Splat>& splats, size_t count);

// The detail levels the explorer knows and how many splats each holds.
struct WorldLevel {
  std::string name;  // "100k", "500k", "full_res"
  size_t count = 0;
};
std::vector<WorldLevel> world_levels(size_t total, Density density);

}  // namespace lumora
