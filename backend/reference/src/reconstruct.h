// The whole development of one photo: decode, depth, splats, scene files.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "depth.h"
#include "image_io.h"
#include "job_store.h"
#include "options.h"
#include "splats.h"

namespace lumora {

// Working long side in pixels: one splat per working pixel (plus the second
// layer), so this sets the scene's density.
int working_long_side(Density density);

// Focal length (35 mm equivalent) assumed when the photo does not say.
constexpr double kDefaultFocal35 = 30.0;

// Splats of a decoded photo; `focal35` 0 means unknown.
std::vector<Splat> reconstruct(const Image& image, double focal35);

using StageReporter = std::function<void(const std::string& stage)>;

// Develops `source` in `job_dir` and writes scene_<hex>.ply/.splat/_mobile.splat.
// Throws ImageError (Chinese text) for photos that cannot be read.
SceneFiles develop(const std::filesystem::path& job_dir, const std::string& source,
                   double focal35, Density density, const StageReporter& report);

}  // namespace lumora
