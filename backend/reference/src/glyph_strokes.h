// Hand-writing strokes from glyph images: a glyph's ink is thinned to its
// centre line, the centre line is cut into polylines at its ends and forks,
// and each polyline is smoothed and reduced to a few straight segments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumora {

struct InkImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> ink;  // 1 where the glyph is inked, row by row

  bool at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[size_t(y) * size_t(width) + size_t(x)];
  }
};

struct Point {
  double x;
  double y;
};
using Polyline = std::vector<Point>;

// Zhang–Suen thinning: the ink shrinks to lines one pixel wide that keep
// the shape's connections.
void thin_to_centre_lines(InkImage& image);

// The thinned ink as polylines of pixel centres. A line starts at a free end
// when it has one; a branch that meets an already traced line ends on it, so
// the written strokes touch. An isolated pixel (the dot of an i) is a polyline
// of one point.
std::vector<Polyline> trace_centre_lines(const InkImage& thinned);

// Averages away the pixel staircase (ends stay put), then keeps the points
// farther than `tolerance` from the straight segment between their neighbours.
Polyline smooth_and_simplify(const Polyline& line, double tolerance);

double polyline_length(const Polyline& line);

// An SVG path of one move-to and straight line-to segments, one decimal.
std::string svg_path(const Polyline& line);

}  // namespace lumora
