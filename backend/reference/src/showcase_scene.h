// Demonstration scenes of the landing page: a photograph developed by the
// reconstruction, thinned into a full and a light splat file, two posters and
// an entry of the scene manifest.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "options.h"
#include "splats.h"

namespace lumora {

constexpr uint32_t kShowcaseSeed = 9131;

struct SplatVariant {
  std::string suffix;  // "" for the full file, "-lo" for the light one
  double fraction;     // share of the source splats kept
  double scale;        // size factor of the kept splats (covers the gaps)
};

// The full file keeps 70 % of the splats at 1.12 × size, the light one 40 % at 1.3 ×.
const std::vector<SplatVariant>& showcase_variants();

// round(fraction × n) splats chosen by a seeded shuffle, in their original
// order, each scaled by `scale`. The same input gives the same output.
std::vector<Splat> sample_splats(const std::vector<Splat>& splats, double fraction, double scale,
                                 uint32_t seed);

struct ShowcaseSource {
  std::string id;
  std::filesystem::path photo;
};

// Writes <id>.ksplat, <id>-lo.ksplat, <id>-full-v1.webp and <id>-1440-v1.webp
// into `out_dir` and returns the scene's manifest entry. Throws
// std::runtime_error naming the photo when it cannot be developed.
nlohmann::json build_showcase_scene(const ShowcaseSource& source, Density density,
                                    const std::filesystem::path& out_dir);

}  // namespace lumora
