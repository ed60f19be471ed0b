/*
 * Builds the explorer's test scenes as named parts made of four-corner quads in y-up metres, and
 * turns them into the two forms the fixtures need: a triangle mesh per part and a set of splats
 * over all parts. Both conversions pass every point through to_file, so meshes and splats share
 * one file coordinate system. mesh_of keeps the quads' corner order and splits each quad into two
 * triangles, while splats_of shares a requested splat count among the quads by area and lays a
 * grid of splats on each.
 */
#include "world_course.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lumora::course {
namespace {

// A horizontal quad at height y; the corners go (x0,z0), (x1,z0), (x1,z1), (x0,z1), so opposite
// corners are q[0] and q[2].
Quad floor_quad(float x0, float x1, float z0, float z1, float y) {
  return {{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}};
}

// Vertical face across x at depth z.
Quad wall_x(float x0, float x1, float z, float y0, float y1) {
  return {{x0, y0, z}, {x1, y0, z}, {x1, y1, z}, {x0, y1, z}};
}

// Vertical face across z at x.
Quad wall_z(float z0, float z1, float x, float y0, float y1) {
  return {{x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0}};
}

Vec3 lerp(Vec3 a, Vec3 b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// Length of the cross product of the edges q0→q1 and q0→q3, exact for parallelograms; for the
// ramp's slope u=(2,0,0), v=(0,1.5,-1) gives (0,2,3), area √13 ≈ 3.61.
float area(const Quad& q) {
  const Vec3 u{q[1].x - q[0].x, q[1].y - q[0].y, q[1].z - q[0].z};
  const Vec3 v{q[3].x - q[0].x, q[3].y - q[0].y, q[3].z - q[0].z};
  const Vec3 c{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
  return std::sqrt(c.x * c.x + c.y * c.y + c.z * c.z);
}

}  // namespace

std::vector<Part> courtyard() {
  return {
      // The ground lies mostly on the +x side, so a mirror in x misses most of it.
      {"ground", {floor_quad(-1, 7, -4, 4, 0)}, {96, 128, 80}},
      {"step",
       {floor_quad(4, 7, -4, -1, 0.3f), wall_x(4, 7, -1, 0, 0.3f), wall_z(-4, -1, 4, 0, 0.3f)},
       {150, 150, 140}},
      // Rises 1.5 over a run of 1: |normal.y| ≈ 0.55, too steep to walk up.
      {"ramp",
       {{{-1, 0, -1}, {1, 0, -1}, {1, 1.5f, -2}, {-1, 1.5f, -2}}, floor_quad(-1, 1, -4, -2, 1.5f)},
       {170, 120, 90}},
      {"walls", {wall_x(-1, 7, -4, 0, 2.5f), wall_z(-4, 4, -1, 0, 2.5f)}, {200, 190, 160}},
  };
}

// The plinth lies at y = -2 and the tower's four walls rise from -2 to 6 around x and z from 8 to
// 10, so none of it overlaps the courtyard.
std::vector<Part> other_scene() {
  return {
      {"plinth", {floor_quad(6, 12, 6, 12, -2)}, {90, 90, 120}},
      {"tower",
       {wall_x(8, 10, 8, -2, 6), wall_x(8, 10, 10, -2, 6), wall_z(8, 10, 8, -2, 6), wall_z(8, 10, 10, -2, 6)},
       {120, 90, 90}},
  };
}

// Without mirror_x this is a half turn about x, which keeps handedness; with it all three axes
// flip, a reflection that reverses the triangles' winding as seen in the file.
Vec3 to_file(Vec3 p, bool mirror_x) {
  return {mirror_x ? -p.x : p.x, -p.y, -p.z};
}

TriangleMesh mesh_of(const Part& part, bool mirror_x) {
  TriangleMesh mesh{part.name, {}, {}};
  for (const Quad& q : part.quads) {
    // Positions are stored flat as x, y, z, so the vertex count before this quad is size/3 and
    // becomes its first index.
    const auto base = static_cast<uint32_t>(mesh.positions.size() / 3);
    for (const Vec3& corner : q) {
      const Vec3 f = to_file(corner, mirror_x);
      mesh.positions.insert(mesh.positions.end(), {f.x, f.y, f.z});
    }
    // Two triangles (0,1,2) and (0,2,3) share the diagonal from corner 0 to corner 2.
    mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
  return mesh;
}

// Returns an empty vector for no parts; the total area is summed first so each quad's share can be
// a fraction of it.
std::vector<Splat> splats_of(const std::vector<Part>& parts, size_t count) {
  float total = 0;
  for (const Part& part : parts) {
    for (const Quad& q : part.quads) total += area(q);
  }
  std::vector<Splat> splats;
  for (const Part& part : parts) {
    for (const Quad& q : part.quads) {
      // A grid over the quad with about its share of the splats.
      const float share = area(q) / total * static_cast<float>(count);
      // A quad gets side² splats, so the total only approximates count; with count 1500 the
      // courtyard's area is about 122.4, the 8×8 ground's share is 64/122.4×1500 ≈ 784, and side
      // is 28.
      const int side = std::max(1, static_cast<int>(std::lround(std::sqrt(share))));
      // Each splat is 0.6 of the grid spacing, taken as √area/side; on the ground at 1500 that is
      // 8/28×0.6 ≈ 0.17.
      const float size = std::sqrt(area(q)) / static_cast<float>(side) * 0.6f;
      for (int i = 0; i < side; ++i) {
        for (int j = 0; j < side; ++j) {
          // Cell centres, so no splat sits on a quad's edge.
          const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(side);
          const float v = (static_cast<float>(j) + 0.5f) / static_cast<float>(side);
          // Bilinear placement: u runs along the edges q0→q1 and q3→q2, and v runs between those
          // two points.
          const Vec3 p = to_file(lerp(lerp(q[0], q[1], u), lerp(q[3], q[2], u), v));
          Splat s{};
          s.position[0] = p.x;
          s.position[1] = p.y;
          s.position[2] = p.z;
          s.scale[0] = s.scale[1] = s.scale[2] = size;
          // The other rotation components stay zero from the value-initialisation of s.
          s.rotation[0] = 1;
          // A checkerboard of ±12 on the part colour, clamped to 0..255; the ground's green 128
          // becomes 140 or 116.
          const int shade = (i + j) % 2 == 0 ? 12 : -12;
          for (int c = 0; c < 3; ++c) s.color[c] = static_cast<uint8_t>(std::clamp(part.color[c] + shade, 0, 255));
          s.opacity = 0.9f;
          s.in_preview = true;
          splats.push_back(s);
        }
      }
    }
  }
  return splats;
}

}  // namespace lumora::course
