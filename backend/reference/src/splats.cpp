#include "splats.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora {
namespace {

// Standard deviation of a splat as a fraction of its pixel's footprint:
// enough overlap that neighbouring splats leave no gaps between them.
constexpr float kFootprintSigma = 0.7f;
// Thickness along the view ray relative to the footprint.
constexpr float kThickness = 0.5f;
constexpr float kOpacity = 0.97f;
// A neighbour this much farther marks a depth break.
constexpr float kBreakRatio = 1.12f;

struct Farthest {
  std::vector<float> depth;
  std::vector<uint32_t> source;  // pixel index the depth came from
};

// Farthest depth in a (2r+1)² window and where it was found.
Farthest farthest_neighbour(const std::vector<float>& depth, int w, int h, int r) {
  Farthest row{depth, {}}, out{depth, {}};
  row.source.resize(depth.size());
  out.source.resize(depth.size());
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t best = size_t(y) * w + x;
      for (int k = std::max(0, x - r); k <= std::min(w - 1, x + r); ++k) {
        const size_t i = size_t(y) * w + k;
        if (depth[i] > depth[best]) best = i;
      }
      row.depth[size_t(y) * w + x] = depth[best];
      row.source[size_t(y) * w + x] = static_cast<uint32_t>(best);
    }
  }
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      size_t best = size_t(y) * w + x;
      for (int k = std::max(0, y - r); k <= std::min(h - 1, y + r); ++k) {
        const size_t i = size_t(k) * w + x;
        if (row.depth[i] > row.depth[best]) best = i;
      }
      out.depth[size_t(y) * w + x] = row.depth[best];
      out.source[size_t(y) * w + x] = row.source[best];
    }
  }
  return out;
}

Splat make_splat(const Camera& cam, int x, int y, float z, const uint8_t* rgb,
                 bool in_preview) {
  const float pixel = static_cast<float>(z / cam.focal_px);
  Splat s{};
  s.position[0] = static_cast<float>((x + 0.5 - cam.cx) * z / cam.focal_px);
  s.position[1] = static_cast<float>((y + 0.5 - cam.cy) * z / cam.focal_px);
  s.position[2] = z;
  s.scale[0] = s.scale[1] = kFootprintSigma * pixel;
  s.scale[2] = kThickness * pixel;
  s.rotation[0] = 1.f;
  std::copy(rgb, rgb + 3, s.color);
  s.opacity = kOpacity;
  s.in_preview = in_preview;
  return s;
}

}  // namespace

Camera studio_camera(int width, int height) {
  const double half_fov = kStudioVerticalFovDegrees * std::numbers::pi / 360.0;
  return {0.5 * height / std::tan(half_fov), 0.5 * width, 0.5 * height};
}

std::vector<Splat> emit_splats(const Image& image, const std::vector<float>& depth,
                               const Camera& camera) {
  const int w = image.width, h = image.height;
  const int radius = std::max(2, std::max(w, h) / 128);
  const Farthest behind = farthest_neighbour(depth, w, h, radius);
  size_t breaks = 0;
  for (size_t i = 0; i < depth.size(); ++i) breaks += behind.depth[i] > depth[i] * kBreakRatio;
  std::vector<Splat> splats;
  splats.reserve(depth.size() + breaks);
  for (int layer = 0; layer < 2; ++layer) {  // the front layer first, row by row
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = size_t(y) * w + x;
        const bool coarse = x % 2 == 0 && y % 2 == 0;
        if (layer == 0) {
          splats.push_back(make_splat(camera, x, y, depth[i], &image.rgb[3 * i], coarse));
        } else if (behind.depth[i] > depth[i] * kBreakRatio) {
          splats.push_back(make_splat(camera, x, y, behind.depth[i],
                                      &image.rgb[3 * size_t(behind.source[i])], coarse));
        }
      }
    }
  }
  return splats;
}

}  // namespace lumora
