#include "splat_capture.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumora {
namespace {

constexpr size_t kSurveySplats = 30000;
constexpr double kCaptureFovDegrees = 35.0;
constexpr double kStageAspect = 1.5;
constexpr double kNearPlane = 0.05;
constexpr double kLowPass = 0.3;      // screen-space blur every splat gets (pixels²)
constexpr double kMaxStdDev = 3.0;    // footprint edge, in standard deviations
constexpr double kMaxRadius = 512.0;  // pixels; larger footprints are cut
constexpr double kMinAlpha = 1.0 / 255.0;
constexpr double kMaxAlpha = 0.99;
constexpr double kSeenCover = 0.02;   // coverage below which a pixel counts as a hole
constexpr int kHoleFillShare = 128;   // holes up to width / this pixels across are filled

using Vec3 = std::array<double, 3>;

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Vec3 normalised(const Vec3& a) {
  const double n = std::sqrt(dot(a, a));
  return {a[0] / n, a[1] / n, a[2] / n};
}
// The reconstruction's frame (y down, z forward) and the studio's world differ by a half turn about x.
Vec3 half_turn(const Vec3& a) { return {a[0], -a[1], -a[2]}; }

// Camera axes in the reconstruction frame: right, down, forward.
struct Frame {
  Vec3 origin, right, down, forward;
  double focal, cx, cy;
};

Frame frame_of(const CapturePose& pose, int width, int height) {
  const Vec3 forward = normalised(sub(pose.target, pose.position));
  const Vec3 right = normalised(cross(forward, {0, 1, 0}));
  const Vec3 up = cross(right, forward);
  // The stage's picture covers the capture: its height in capture pixels.
  const double stage_height = std::max(double(width) / kStageAspect, double(height));
  const double focal = stage_height / 2 / std::tan(kCaptureFovDegrees / 2 * M_PI / 180);
  const Vec3 down{-up[0], -up[1], -up[2]};
  return {half_turn(pose.position), half_turn(right), half_turn(down), half_turn(forward),
          focal, width / 2.0, height / 2.0};
}

// Screen footprint of one splat: centre, inverse 2D covariance, extent.
struct Footprint {
  double depth, u, v, a, b, c, radius;
  double r, g, bl, opacity;
};

bool project(const Splat& s, const Frame& f, Footprint& out) {
  const Vec3 p = sub({s.position[0], s.position[1], s.position[2]}, f.origin);
  const double x = dot(p, f.right), y = dot(p, f.down), z = dot(p, f.forward);
  if (z <= kNearPlane) return false;
  const double w = s.rotation[0], qx = s.rotation[1], qy = s.rotation[2], qz = s.rotation[3];
  const double R[3][3] = {{1 - 2 * (qy * qy + qz * qz), 2 * (qx * qy - w * qz), 2 * (qx * qz + w * qy)},
                          {2 * (qx * qy + w * qz), 1 - 2 * (qx * qx + qz * qz), 2 * (qy * qz - w * qx)},
                          {2 * (qx * qz - w * qy), 2 * (qy * qz + w * qx), 1 - 2 * (qx * qx + qy * qy)}};
  // Rows of (camera rotation × R × scale): the splat's axes seen from the camera.
  const Vec3 axes[3] = {f.right, f.down, f.forward};
  double M[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      M[i][j] = (axes[i][0] * R[0][j] + axes[i][1] * R[1][j] + axes[i][2] * R[2][j]) * s.scale[j];
  // Jacobian of the perspective projection at the centre, applied to M.
  double T[2][3];
  for (int j = 0; j < 3; ++j) {
    T[0][j] = f.focal / z * M[0][j] - f.focal * x / (z * z) * M[2][j];
    T[1][j] = f.focal / z * M[1][j] - f.focal * y / (z * z) * M[2][j];
  }
  const double sxx = dot({T[0][0], T[0][1], T[0][2]}, {T[0][0], T[0][1], T[0][2]}) + kLowPass;
  const double sxy = dot({T[0][0], T[0][1], T[0][2]}, {T[1][0], T[1][1], T[1][2]});
  const double syy = dot({T[1][0], T[1][1], T[1][2]}, {T[1][0], T[1][1], T[1][2]}) + kLowPass;
  const double det = sxx * syy - sxy * sxy;
  if (det <= 0) return false;
  const double mid = (sxx + syy) / 2;
  const double largest = mid + std::sqrt(std::max(0.0, mid * mid - det));
  out = {z, f.cx + f.focal * x / z, f.cy + f.focal * y / z, syy / det, -sxy / det, sxx / det,
         std::min(kMaxRadius, kMaxStdDev * std::sqrt(largest)),
         double(s.color[0]), double(s.color[1]), double(s.color[2]), double(s.opacity)};
  return true;
}

// Blends "over" into premultiplied colour and coverage (4 values per pixel).
void blend(const Footprint& fp, int width, int height, std::vector<double>& rgba) {
  const int x0 = std::max(0, int(std::floor(fp.u - fp.radius)));
  const int x1 = std::min(width - 1, int(std::ceil(fp.u + fp.radius)));
  const int y0 = std::max(0, int(std::floor(fp.v - fp.radius)));
  const int y1 = std::min(height - 1, int(std::ceil(fp.v + fp.radius)));
  for (int py = y0; py <= y1; ++py) {
    const double dy = py + 0.5 - fp.v;
    for (int px = x0; px <= x1; ++px) {
      const double dx = px + 0.5 - fp.u;
      const double power = 0.5 * (fp.a * dx * dx + 2 * fp.b * dx * dy + fp.c * dy * dy);
      const double alpha = std::min(kMaxAlpha, fp.opacity * std::exp(-power));
      if (alpha < kMinAlpha) continue;
      double* out = &rgba[(size_t(py) * size_t(width) + size_t(px)) * 4];
      out[0] += alpha * (fp.r - out[0]);
      out[1] += alpha * (fp.g - out[1]);
      out[2] += alpha * (fp.bl - out[2]);
      out[3] += alpha * (1 - out[3]);
    }
  }
}

// Small holes where no splat reaches (the ground behind a near edge, seen
// from the side) take the mean colour of their covered neighbours, ring by
// ring, instead of showing black that the painter would turn into dark
// strokes. Wider empty areas (beyond the scene) stay black.
void fill_holes(std::vector<double>& rgb, std::vector<uint8_t>& seen, int width, int height) {
  const int passes = std::max(2, width / kHoleFillShare);
  std::vector<size_t> holes;
  for (size_t i = 0; i < seen.size(); ++i)
    if (!seen[i]) holes.push_back(i);
  for (int pass = 0; pass < passes && !holes.empty(); ++pass) {
    std::vector<size_t> filled, left;
    for (size_t i : holes) {
      const int x = int(i % size_t(width)), y = int(i / size_t(width));
      double sum[3] = {0, 0, 0};
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
          const size_t j = size_t(ny) * size_t(width) + size_t(nx);
          if (!seen[j]) continue;
          for (int c = 0; c < 3; ++c) sum[c] += rgb[j * 3 + c];
          ++n;
        }
      if (n == 0) {
        left.push_back(i);
        continue;
      }
      for (int c = 0; c < 3; ++c) rgb[i * 3 + c] = sum[c] / n;
      filled.push_back(i);
    }
    for (size_t i : filled) seen[i] = 1;
    holes.swap(left);
  }
}

}  // namespace

CapturePlan plan_capture(const std::vector<Splat>& splats) {
  const size_t stride = std::max<size_t>(1, splats.size() / kSurveySplats);
  std::vector<double> depths;
  for (size_t i = 0; i < splats.size(); i += stride)
    if (splats[i].position[2] > 0) depths.push_back(splats[i].position[2]);
  std::sort(depths.begin(), depths.end());
  const auto quantile = [&](double q) {
    return depths.empty() ? 1.8 : depths[std::min(depths.size() - 1, size_t(double(depths.size()) * q))];
  };
  const double near = quantile(0.1);
  return {0.14 * near, 0.03 * near, std::max(quantile(0.3), 1.2 * near)};
}

RgbaImage render_capture(const std::vector<Splat>& splats, const CapturePose& pose, int width, int height) {
  const Frame frame = frame_of(pose, width, height);
  std::vector<Footprint> visible;
  visible.reserve(splats.size());
  for (const Splat& s : splats) {
    Footprint fp;
    if (!project(s, frame, fp)) continue;
    if (fp.u + fp.radius < 0 || fp.u - fp.radius > width || fp.v + fp.radius < 0 || fp.v - fp.radius > height)
      continue;
    visible.push_back(fp);
  }
  std::stable_sort(visible.begin(), visible.end(), [](const Footprint& a, const Footprint& b) { return a.depth > b.depth; });
  std::vector<double> rgba(size_t(width) * size_t(height) * 4, 0.0);
  for (const Footprint& fp : visible) blend(fp, width, height, rgba);

  // Pixels the thinned splats cover only in part take the colour of what
  // covers them rather than darkening towards the black behind: otherwise
  // the gaps come out as dark specks that the painter turns into strokes.
  const size_t n = size_t(width) * size_t(height);
  std::vector<double> rgb(n * 3, 0.0);
  std::vector<uint8_t> seen(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const double cover = rgba[i * 4 + 3];
    if (cover < kSeenCover) continue;
    seen[i] = 1;
    for (int ch = 0; ch < 3; ++ch) rgb[i * 3 + ch] = rgba[i * 4 + ch] / cover;
  }
  fill_holes(rgb, seen, width, height);

  RgbaImage image{width, height, std::vector<uint8_t>(n * 4, 255)};
  for (size_t i = 0; i < n; ++i)
    for (int ch = 0; ch < 3; ++ch) image.rgba[i * 4 + ch] = uint8_t(std::clamp(std::lround(rgb[i * 3 + ch]), 0L, 255L));
  return image;
}

std::array<RgbaImage, 3> capture_three_views(const std::vector<Splat>& splats, int width, int height) {
  const CapturePlan plan = plan_capture(splats);
  const Vec3 target{0, 0, -plan.target};
  const Vec3 positions[3] = {{-plan.side, plan.lift, 0}, {0, 0, 0}, {plan.side, plan.lift, 0}};
  std::array<RgbaImage, 3> views;
  for (int k = 0; k < 3; ++k) views[size_t(k)] = render_capture(splats, {positions[k], target}, width, height);
  return views;
}

}  // namespace lumora
