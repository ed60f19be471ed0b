#include "world_collider.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cmath>
#include <numbers>

namespace lumora {
namespace {

constexpr double kPi = std::numbers::pi;
// A cell's depth is this low share of the depths of the splats it holds: the
// nearest surface, without the odd stray splat in front of it.
constexpr double kNearShare = 0.1;
// The view's edges are taken from this share of splats in from either side.
constexpr double kEdgeShare = 0.002;
// Neighbouring cells of one surface differ in depth by at most this many
// times the cell's angular width (a surface seen at up to about 83° from
// face-on); a larger step is a break between two surfaces.
constexpr double kJumpSlope = 8.0;
// Surfaces lower than this above the ground are left to the ground itself, so
// the walker is not tripped by the photo's uneven floor.
constexpr double kFloorClearance = 0.3;
constexpr int kRingSegments = 96;
constexpr int kDomeRings = 16;

uint32_t add_vertex(TriangleMesh& mesh, double x, double y, double z) {
  mesh.positions.insert(mesh.positions.end(),
                        {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)});
  return static_cast<uint32_t>(mesh.positions.size() / 3 - 1);
}

}  // namespace

double percentile(std::vector<double> values, double share) {
  if (values.empty()) return 0;
  const size_t at = std::min(values.size() - 1, static_cast<size_t>(share * values.size()));
  std::nth_element(values.begin(), values.begin() + static_cast<long>(at), values.end());
  return values[at];
}

SceneDepth scene_depth(const std::vector<Splat>& scene, int long_side) {
  std::vector<double> tx, ty;
  for (const Splat& s : scene) {
    if (s.position[2] <= 0 || s.opacity <= 0.5f) continue;
    tx.push_back(s.position[0] / s.position[2]);
    ty.push_back(s.position[1] / s.position[2]);
  }
  SceneDepth grid;
  if (tx.size() < 16) return grid;
  const double left = percentile(tx, kEdgeShare), right = percentile(tx, 1 - kEdgeShare);
  const double top = percentile(ty, kEdgeShare), bottom = percentile(ty, 1 - kEdgeShare);
  grid.step = std::max(right - left, bottom - top) / long_side;
  if (grid.step <= 0) return grid;
  grid.left = left, grid.top = top;
  grid.cols = std::max(1, static_cast<int>(std::ceil((right - left) / grid.step)));
  grid.rows = std::max(1, static_cast<int>(std::ceil((bottom - top) / grid.step)));

  std::vector<std::vector<double>> cells(static_cast<size_t>(grid.cols) * grid.rows);
  for (const Splat& s : scene) {
    if (s.position[2] <= 0 || s.opacity <= 0.5f) continue;
    const int col = static_cast<int>(std::floor((s.position[0] / s.position[2] - left) / grid.step));
    const int row = static_cast<int>(std::floor((s.position[1] / s.position[2] - top) / grid.step));
    if (col < 0 || row < 0 || col >= grid.cols || row >= grid.rows) continue;
    cells[static_cast<size_t>(row) * grid.cols + col].push_back(s.position[2]);
  }
  grid.depth.resize(cells.size());
  for (size_t i = 0; i < cells.size(); ++i) {
    grid.depth[i] = cells[i].empty() ? 0.0f : static_cast<float>(percentile(std::move(cells[i]), kNearShare));
  }
  return grid;
}

TriangleMesh surface_mesh(const SceneDepth& depth, double ground_y, double reach) {
  TriangleMesh mesh{"surfaces", {}, {}};
  std::vector<int64_t> vertex(depth.depth.size(), -1);
  const auto point = [&](int col, int row) -> uint32_t {
    int64_t& v = vertex[static_cast<size_t>(row) * depth.cols + col];
    if (v < 0) {
      const double z = depth.at(col, row);
      v = add_vertex(mesh, z * (depth.left + (col + 0.5) * depth.step),
                     z * (depth.top + (row + 0.5) * depth.step), z);
    }
    return static_cast<uint32_t>(v);
  };
  const double floor_y = ground_y - kFloorClearance;
  const double max_ratio = 1 + kJumpSlope * depth.step;
  const auto add_triangle = [&](std::array<std::pair<int, int>, 3> cells) {
    double nearest = INFINITY, farthest = 0, highest = INFINITY, widest = 0;
    for (const auto& [col, row] : cells) {
      const double z = depth.at(col, row);
      if (z <= 0) return;
      nearest = std::min(nearest, z), farthest = std::max(farthest, z);
      const double x = z * (depth.left + (col + 0.5) * depth.step);
      highest = std::min(highest, z * (depth.top + (row + 0.5) * depth.step));
      widest = std::max(widest, std::hypot(x, z));
    }
    if (farthest > max_ratio * nearest || highest > floor_y || widest > reach) return;
    for (const auto& [col, row] : cells) mesh.indices.push_back(point(col, row));
  };
  for (int row = 0; row + 1 < depth.rows; ++row) {
    for (int col = 0; col + 1 < depth.cols; ++col) {
      add_triangle({{{col, row}, {col, row + 1}, {col + 1, row}}});
      add_triangle({{{col + 1, row}, {col, row + 1}, {col + 1, row + 1}}});
    }
  }
  return mesh;
}

TriangleMesh ground_mesh(double radius, double ground_y) {
  TriangleMesh mesh{"ground", {0, static_cast<float>(ground_y), 0}, {}};
  for (int i = 0; i < kRingSegments; ++i) {
    const double a = 2 * kPi * i / kRingSegments;
    add_vertex(mesh, radius * std::sin(a), ground_y, radius * std::cos(a));
    const uint32_t here = 1 + i, next = 1 + (i + 1) % kRingSegments;
    mesh.indices.insert(mesh.indices.end(), {0, next, here});
  }
  return mesh;
}

TriangleMesh dome_mesh(double radius, double ground_y) {
  TriangleMesh mesh{"dome", {}, {}};
  // Angle from the zenith (y = −radius) down to where the sphere meets the ground.
  const double rim = std::acos(std::clamp(-ground_y / radius, -1.0, 1.0));
  const uint32_t top = add_vertex(mesh, 0, -radius, 0);
  for (int ring = 1; ring <= kDomeRings; ++ring) {
    const double polar = rim * ring / kDomeRings;
    for (int i = 0; i < kRingSegments; ++i) {
      const double a = 2 * kPi * i / kRingSegments;
      add_vertex(mesh, radius * std::sin(polar) * std::sin(a), -radius * std::cos(polar),
                 radius * std::sin(polar) * std::cos(a));
    }
  }
  const auto at = [&](int ring, int i) {
    return static_cast<uint32_t>(1 + (ring - 1) * kRingSegments + (i % kRingSegments));
  };
  for (int i = 0; i < kRingSegments; ++i) mesh.indices.insert(mesh.indices.end(), {top, at(1, i), at(1, i + 1)});
  for (int ring = 1; ring < kDomeRings; ++ring) {
    for (int i = 0; i < kRingSegments; ++i) {
      mesh.indices.insert(mesh.indices.end(), {at(ring, i), at(ring + 1, i), at(ring, i + 1),
                                               at(ring, i + 1), at(ring + 1, i), at(ring + 1, i + 1)});
    }
  }
  return mesh;
}

}  // namespace lumora
