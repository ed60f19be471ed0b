// Centre lines of glyph ink: thinning, tracing into joined strokes, the
// staircase smoothing and the path text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyph_strokes.h"

namespace lumora {
namespace {

// Rows of '#' (ink) and '.' (paper).
InkImage drawn(const std::vector<std::string>& rows) {
  // The width comes from the first row, and every row must be that long; ink is stored row by row
  // as 1 or 0.
  InkImage image{int(rows[0].size()), int(rows.size()), {}};
  for (const std::string& row : rows) {
    for (char c : row) image.ink.push_back(c == '#');
  }
  return image;
}

// Inks the half-open box from (x0,y0) up to but not including (x1,y1), so the bar below is 26 by 5
// pixels.
InkImage filled_rect(int width, int height, int x0, int y0, int x1, int y1) {
  InkImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height), 0)};
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) image.ink[size_t(y) * size_t(width) + size_t(x)] = 1;
  }
  return image;
}

bool contains(const Polyline& line, const Point& p) {
  for (const Point& q : line) {
    if (q.x == p.x && q.y == p.y) return true;
  }
  return false;
}

TEST(GlyphStrokes, ThinningLeavesOnePixelAlongAThickBar) {
  InkImage bar = filled_rect(30, 11, 2, 3, 28, 8);
  thin_to_centre_lines(bar);
  // Only columns 6 to 23 are checked, which leaves four columns at each end where thinning may
  // shorten or fork the line.
  for (int x = 6; x < 24; ++x) {
    int column = 0;
    for (int y = 0; y < bar.height; ++y) column += bar.at(x, y);
    EXPECT_EQ(column, 1) << "column " << x;
  }
  const auto lines = trace_centre_lines(bar);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_GT(polyline_length(lines[0]), 18.0);
}

TEST(GlyphStrokes, ABranchEndsOnTheLineItMeetsAndADotStaysAPoint) {
  const InkImage t = drawn({
      ".........",
      ".#######.",
      "....#....",
      "....#....",
      "....#....",
      ".........",
      "........#",
  });
  const auto lines = trace_centre_lines(t);
  // The lines are expected in this order: the bar, the stem hanging from it, then the lone pixel
  // at (8,6).
  ASSERT_EQ(lines.size(), 3u);
  const Polyline& bar = lines[0];
  const Polyline& stem = lines[1];
  EXPECT_TRUE(contains(bar, {1, 1}) && contains(bar, {7, 1}));
  EXPECT_TRUE(contains(stem, {4, 4}));
  EXPECT_TRUE(contains(bar, stem.front()) || contains(bar, stem.back())) << "the stem touches the bar";
  ASSERT_EQ(lines[2].size(), 1u);
  EXPECT_EQ(lines[2][0].x, 8);
}

TEST(GlyphStrokes, AStaircaseBecomesOneSegmentWithItsEndsKept) {
  Polyline stairs;
  for (int i = 0; i < 20; ++i) {
    // Integer division gives (0,0),(1,0),(2,1),(3,1) and so on, a staircase that stays close to
    // one straight line, so a tolerance of 0.9 keeps only its two ends.
    stairs.push_back({double(i), double(i / 2)});
  }
  const Polyline simple = smooth_and_simplify(stairs, 0.9);
  ASSERT_EQ(simple.size(), 2u);
  EXPECT_EQ(simple.front().x, 0);
  EXPECT_EQ(simple.back().x, 19);
  // Coordinates are written with one decimal, so 3.25 comes out as 3.2.
  EXPECT_EQ(svg_path({{0, 0}, {3, 4}, {3.25, 4}}), "M0.0 0.0L3.0 4.0L3.2 4.0");
  // The 3-4-5 step adds 5 and the vertical step adds 6, for 11.
  EXPECT_DOUBLE_EQ(polyline_length({{0, 0}, {3, 4}, {3, 10}}), 11.0);
}

}  // namespace
}  // namespace lumora
