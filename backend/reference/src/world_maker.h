// One world generation from start to finish, without threads or storage:
// reads the photo and the scene, writes the world's files into a folder and
// says which file plays which part.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "options.h"

namespace lumora {

// File names of a finished world, by role.
constexpr const char* kWorldThumbnail = "thumbnail.jpg";
constexpr const char* kWorldPanorama = "pano.jpg";
constexpr const char* kWorldCollider = "collider.glb";

struct WorldRequest {
  std::filesystem::path photo;  // the work's photo
  std::filesystem::path scene;  // its viewer scene (`.splat`)
  std::string model;            // one of the world model values
  std::string description;      // the user's extra description: its words set the light
  Density density = Density::Full;
};

// Called as each stage begins, with the share of the work done so far; false
// stops the generation.
using StageReached = std::function<bool(double progress, const std::string& stage)>;

// Role ("100k", "500k", "full_res", "collider", "thumbnail", "pano") → file
// name in `folder`; nothing when a stage said stop. Throws ImageError for a
// photo that cannot be read.
std::optional<std::map<std::string, std::string>> make_world(const WorldRequest& request,
                                                             const std::filesystem::path& folder,
                                                             const StageReached& reached);

}  // namespace lumora
