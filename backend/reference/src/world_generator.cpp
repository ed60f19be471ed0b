#include "world_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace lumora {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kGoldenAngle = kPi * (3.0 - 2.23606797749979);
// Splat spread as a share of the spacing of its neighbours, so they close up.
constexpr double kSpreadShare = 0.65;
// Thickness of a ground splat (metres): a flat disc lying on the ground.
constexpr float kGroundThickness = 0.01f;
// Surround splats are discs this thin for their spread.
constexpr float kSurroundThickness = 0.1f;
// Inside this radius (metres) ground splats keep the spacing they have here.
constexpr double kGroundInnerRadius = 0.5;
// The dome that keeps walkers and fliers inside stands this far in from the surround.
constexpr double kDomeShare = 0.85;
// Cells of the depth grid along the photo's longer side: coarse enough for a
// light collider, fine enough for a person or a tree trunk.
constexpr int kColliderCells = 64;
// The scene is scaled so its ground meets the world's ground; never by more
// than this factor either way.
constexpr double kMaxSceneScale = 3.0;
// Splats low in the view (below this share of the half height) show the ground.
constexpr double kLowInView = 0.6;
constexpr size_t kMinGroundSamples = 50;
// Thinned splats grow at most this much.
constexpr float kMaxGrowth = 3.0f;

Splat flat_splat(double x, double y, double z, const Rgb& colour, float sx, float sy, float sz) {
  Splat s{};
  s.position[0] = static_cast<float>(x);
  s.position[1] = static_cast<float>(y);
  s.position[2] = static_cast<float>(z);
  s.scale[0] = sx, s.scale[1] = sy, s.scale[2] = sz;
  s.rotation[0] = 1;
  for (int c = 0; c < 3; ++c) {
    s.color[c] = static_cast<uint8_t>(std::clamp(std::lround(colour[c]), 0L, 255L));
  }
  s.opacity = 1;
  s.in_preview = true;
  return s;
}

// How far below the camera the scene's ground lies: a high share of the
// heights of the splats seen low in the view, which mostly show the ground.
std::optional<double> scene_ground_depth(const std::vector<Splat>& scene) {
  const double low = kLowInView * std::tan(kStudioVerticalFovDegrees * kPi / 360.0);
  std::vector<double> heights;
  for (const Splat& s : scene) {
    if (s.position[2] > 0 && s.position[1] > low * s.position[2]) heights.push_back(s.position[1]);
  }
  if (heights.size() < kMinGroundSamples) return std::nullopt;
  return percentile(std::move(heights), 0.8);
}

void scale_scene(std::vector<Splat>& scene, double factor) {
  for (Splat& s : scene) {
    for (int i = 0; i < 3; ++i) {
      s.position[i] = static_cast<float>(s.position[i] * factor);
      s.scale[i] = static_cast<float>(s.scale[i] * factor);
    }
  }
}

double scene_reach(const std::vector<Splat>& scene) {
  std::vector<double> distances;
  distances.reserve(scene.size());
  for (const Splat& s : scene) distances.push_back(std::hypot(s.position[0], s.position[2]));
  return percentile(std::move(distances), 0.9);
}

// A disc of splats on the ground, laid out as a sunflower whose rings
// thin out with the distance (spacing grows with its square root), so the
// ground stays fine near the start point; any even selection of the splats
// stays evenly spread.
void add_ground(std::vector<Splat>& out, const PhotoSurround& surround, double radius, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const double r = radius * (i + 0.5) / n;
    const double spacing = std::sqrt(2 * kPi * std::max(r, kGroundInnerRadius) * radius / n);
    const float spread = static_cast<float>(kSpreadShare * spacing);
    const double angle = i * kGoldenAngle;
    const double x = r * std::sin(angle), z = r * std::cos(angle);
    out.push_back(flat_splat(x, kWorldEyeHeight, z, surround.colour(x, kWorldEyeHeight, z), spread,
                             kGroundThickness, spread));
  }
}

// Rotation (w, x, y, z) turning the local z axis onto the unit vector `n`.
std::array<float, 4> facing(double nx, double ny, double nz) {
  const double w = std::sqrt(std::max(0.0, (1 + nz) / 2));
  if (w < 1e-6) return {0, 1, 0, 0};  // n points along −z: a half turn about x
  return {static_cast<float>(w), static_cast<float>(-ny / (2 * w)), static_cast<float>(nx / (2 * w)), 0};
}

// A sphere of splats around the start point (a Fibonacci lattice), the part
// above the ground only; each a flat disc facing the centre.
void add_surround(std::vector<Splat>& out, const PhotoSurround& surround, double radius,
                  size_t n) {
  const float spread = static_cast<float>(kSpreadShare * radius * std::sqrt(4 * kPi / n));
  for (size_t i = 0; i < n; ++i) {
    const double dy = 1 - 2 * (i + 0.5) / n;  // y down: from the zenith to the nadir
    const double ring = std::sqrt(1 - dy * dy);
    const double angle = i * kGoldenAngle;
    const double nx = ring * std::sin(angle), ny = -dy, nz = ring * std::cos(angle);
    if (radius * ny >= kWorldEyeHeight) break;
    Splat s = flat_splat(radius * nx, radius * ny, radius * nz, surround.colour(nx, ny, nz), spread,
                         spread, kSurroundThickness * spread);
    const auto q = facing(nx, ny, nz);
    std::copy(q.begin(), q.end(), s.rotation);
    out.push_back(s);
  }
}

}  // namespace

std::optional<WorldSize> world_size(std::string_view model, Density density) {
  WorldSize size;
  if (model == "marble-1.0-draft") size = {14, 60'000, 60'000};
  else if (model == "marble-1.1") size = {18, 150'000, 150'000};
  else if (model == "marble-1.1-plus") size = {26, 220'000, 220'000};
  else return std::nullopt;
  if (density == Density::Test) {
    size.ground_splats /= 12;
    size.surround_splats /= 12;
  }
  return size;
}

WorldBuild build_world(std::vector<Splat> scene, const WorldSize& size) {
  WorldBuild world;
  world.size = size;
  if (const auto depth = scene_ground_depth(scene)) {
    world.scene_scale = std::clamp(kWorldEyeHeight / *depth, 1 / kMaxSceneScale, kMaxSceneScale);
  }
  scale_scene(scene, world.scene_scale);
  world.radius = std::max(size.radius, 1.1 * scene_reach(scene));
  world.scene = std::move(scene);
  const double dome = kDomeShare * world.radius;
  world.collider = {ground_mesh(world.radius, kWorldEyeHeight), dome_mesh(dome, kWorldEyeHeight)};
  TriangleMesh surfaces =
      surface_mesh(scene_depth(world.scene, kColliderCells), kWorldEyeHeight, dome);
  if (!surfaces.indices.empty()) world.collider.push_back(std::move(surfaces));
  return world;
}

std::vector<Splat> world_splats(const WorldBuild& world, const PhotoSurround& surround,
                                size_t count) {
  const double share = std::min(1.0, static_cast<double>(count) / world.total());
  const auto part = [share](size_t n) { return std::max<size_t>(1, std::llround(share * n)); };
  std::vector<Splat> splats = thin_splats(world.scene, part(world.scene.size()));
  splats.reserve(count + 2);
  add_ground(splats, surround, world.radius, part(world.size.ground_splats));
  add_surround(splats, surround, world.radius, part(world.size.surround_splats));
  return splats;
}

std::vector<Splat> splats_from_viewer_bytes(std::string_view bytes) {
  std::vector<Splat> splats(bytes.size() / 32);
  for (size_t i = 0; i < splats.size(); ++i) {
    const char* record = bytes.data() + i * 32;
    Splat& s = splats[i];
    std::memcpy(s.position, record, 12);
    std::memcpy(s.scale, record + 12, 12);
    const auto* tail = reinterpret_cast<const uint8_t*>(record + 24);
    std::memcpy(s.color, tail, 3);
    s.opacity = tail[3] / 255.0f;
    float norm = 0;
    for (int q = 0; q < 4; ++q) {
      s.rotation[q] = (tail[4 + q] - 128) / 128.0f;
      norm += s.rotation[q] * s.rotation[q];
    }
    norm = std::sqrt(norm);
    for (float& q : s.rotation) q = norm > 0 ? q / norm : 0;
    if (norm == 0) s.rotation[0] = 1;
    s.in_preview = true;
  }
  return splats;
}

std::vector<Splat> thin_splats(const std::vector<Splat>& splats, size_t count) {
  if (count >= splats.size()) return splats;
  std::vector<Splat> out;
  out.reserve(count);
  const double step = static_cast<double>(splats.size()) / count;
  const float growth = std::min(kMaxGrowth, static_cast<float>(std::sqrt(step)));
  for (size_t i = 0; i < count; ++i) {
    Splat s = splats[static_cast<size_t>(i * step)];
    const int smallest = static_cast<int>(std::min_element(s.scale, s.scale + 3) - s.scale);
    for (int axis = 0; axis < 3; ++axis) {
      if (axis != smallest) s.scale[axis] *= growth;
    }
    out.push_back(s);
  }
  return out;
}

std::vector<WorldLevel> world_levels(size_t total, Density density) {
  if (density == Density::Test) {
    return {{"100k", std::max<size_t>(1, total / 8)}, {"500k", std::max<size_t>(1, total / 2)},
            {"full_res", total}};
  }
  return {{"100k", std::min<size_t>(total, 100'000)},
          {"500k", std::min<size_t>(total, 500'000)},
          {"full_res", total}};
}

}  // namespace lumora
