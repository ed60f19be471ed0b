// The collider of a generated world: the surfaces the photo shows, as a
// coarse mesh laid through the depth of the work's scene and cut where the
// depth jumps (so a near subject and the wall behind it stay apart, with open
// space between them), the ground around the start point, and a dome that
// closes the world above the ground. Coordinates are the reconstruction's
// (x right, y down, z forward, metres), seen from the photo's camera at the
// origin.
#pragma once

#include <vector>

#include "glb_writer.h"
#include "splats.h"

namespace lumora {

// The nearest depth the camera sees in each cell of a grid laid over the
// view, in the view's tangent plane (x / z, y / z).
struct SceneDepth {
  int cols = 0, rows = 0;
  double left = 0, top = 0;  // tangents of the grid's first cell edge
  double step = 0;           // tangent width of a cell
  std::vector<float> depth;  // row-major z; 0 where the scene shows nothing
  float at(int col, int row) const { return depth[static_cast<size_t>(row) * cols + col]; }
};

// The value below which `share` (0..1) of `values` lie; 0 for none.
double percentile(std::vector<double> values, double share);

// The scene's depth on a grid with `long_side` cells along the view's longer side.
SceneDepth scene_depth(const std::vector<Splat>& scene, int long_side);

// The surfaces of `depth` above the ground plane y = `ground_y` and within
// `reach` metres (horizontally) of the camera.
TriangleMesh surface_mesh(const SceneDepth& depth, double ground_y, double reach);

// A disc on the ground plane around the start point.
TriangleMesh ground_mesh(double radius, double ground_y);

// The part of a sphere of `radius` around the camera that lies above the ground.
TriangleMesh dome_mesh(double radius, double ground_y);

}  // namespace lumora
