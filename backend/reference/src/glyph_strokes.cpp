/*
 * Turns glyph bitmaps into pen strokes. thin_to_centre_lines runs the two Zhang–Suen sub-passes in
 * turn until neither removes a pixel. trace_centre_lines then walks the thinned pixels with one
 * Tracer, whose `seen` mask is shared by every walk, so each pixel lands in exactly one polyline.
 * A neighbour count of 1, 2, or 3 and more is read as an end, a line interior or a fork.
 * smooth_and_simplify uses keep_far_points, a Ramer–Douglas–Peucker split, to cut each polyline
 * down to a few segments.
 */
#include "glyph_strokes.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace lumora {
namespace {

// Neighbours clockwise from north; the first four are the edge neighbours,
// which tracing prefers so a line does not cut its own corners.
constexpr std::array<std::array<int, 2>, 8> kClockwise = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};
constexpr std::array<std::array<int, 2>, 8> kEdgesFirst = {
    {{0, -1}, {1, 0}, {0, 1}, {-1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};

size_t index_of(const InkImage& image, int x, int y) { return size_t(y) * size_t(image.width) + size_t(x); }

// One sub-iteration of Zhang–Suen; returns whether any pixel was removed.
bool thinning_pass(InkImage& image, bool first) {
  // Removals are collected and applied after the scan, so every pixel in a pass is judged against
  // the same image.
  std::vector<size_t> removed;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.at(x, y)) continue;
      std::array<bool, 8> p{};
      for (size_t i = 0; i < 8; ++i) p[i] = image.at(x + kClockwise[i][0], y + kClockwise[i][1]);
      // `count` is the number of inked neighbours. `rises` counts empty-to-ink steps around the
      // clockwise ring; one rise means the neighbours form a single arc, so deleting the pixel
      // cannot split the shape.
      int count = 0, rises = 0;
      for (size_t i = 0; i < 8; ++i) {
        count += p[i];
        rises += !p[i] && p[(i + 1) % 8];
      }
      // A count of 1 keeps line ends, and counts of 7 or 8 keep interior pixels.
      if (count < 2 || count > 6 || rises != 1) continue;
      // p[0] north, p[2] east, p[4] south, p[6] west.
      const bool a = first ? !(p[0] && p[2] && p[4]) : !(p[0] && p[2] && p[6]);
      const bool b = first ? !(p[2] && p[4] && p[6]) : !(p[0] && p[4] && p[6]);
      if (a && b) removed.push_back(index_of(image, x, y));
    }
  }
  for (size_t i : removed) image.ink[i] = 0;
  return !removed.empty();
}

int neighbour_count(const InkImage& image, int x, int y) {
  int n = 0;
  for (const auto& d : kClockwise) n += image.at(x + d[0], y + d[1]);
  return n;
}

struct Tracer {
  const InkImage& image;
  // One flag per pixel, parallel to `image.ink`, that is set once the pixel joins a polyline.
  std::vector<uint8_t> seen;

  bool open(int x, int y) const { return image.at(x, y) && !seen[index_of(image, x, y)]; }

  // A traced pixel next to (x, y) other than `from`, to join a branch onto.
  bool traced_neighbour(int x, int y, int from_x, int from_y, int& nx, int& ny) const {
    // Edge neighbours are tried before diagonals.
    for (const auto& d : kEdgesFirst) {
      nx = x + d[0];
      ny = y + d[1];
      if ((nx != from_x || ny != from_y) && image.at(nx, ny) && seen[index_of(image, nx, ny)]) return true;
    }
    return false;
  }

  Polyline walk(int x, int y) {
    Polyline line;
    int joined_x = 0, joined_y = 0;
    // Passing the start as `from` excludes nothing. A start that touches a traced pixel begins the
    // polyline on that pixel, so the new stroke connects to it.
    const bool starts_on_trace = traced_neighbour(x, y, x, y, joined_x, joined_y);
    if (starts_on_trace) line.push_back({double(joined_x), double(joined_y)});
    int prev_x = starts_on_trace ? joined_x : x, prev_y = starts_on_trace ? joined_y : y;
    while (true) {
      seen[index_of(image, x, y)] = 1;
      line.push_back({double(x), double(y)});
      bool moved = false;
      // Steps to the first untraced neighbour. At a fork the other branches are left for later
      // walks.
      for (const auto& d : kEdgesFirst) {
        if (open(x + d[0], y + d[1])) {
          prev_x = x;
          prev_y = y;
          x += d[0];
          y += d[1];
          moved = true;
          break;
        }
      }
      if (moved) continue;
      // A one-point line is never extended, so an isolated dot stays a single point. Otherwise the
      // end joins a traced pixel other than the one just left, which closes a loop or meets an
      // earlier line.
      if (line.size() > 1 && traced_neighbour(x, y, prev_x, prev_y, joined_x, joined_y)) {
        const Point& before = line[line.size() - 2];
        if (before.x != joined_x || before.y != joined_y) line.push_back({double(joined_x), double(joined_y)});
      }
      return line;
    }
  }
};

double distance_to_segment(const Point& p, const Point& a, const Point& b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  const double len2 = dx * dx + dy * dy;
  // A zero-length segment gives t = 0, which is the distance to `a`. Clamping t to [0, 1] measures
  // to the segment, not to the infinite line.
  double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
  t = std::fmax(0, std::fmin(1, t));
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

void keep_far_points(const Polyline& line, size_t first, size_t last, double tolerance, std::vector<bool>& keep) {
  double farthest = 0;
  size_t at = first;
  for (size_t i = first + 1; i < last; ++i) {
    const double d = distance_to_segment(line[i], line[first], line[last]);
    if (d > farthest) {
      farthest = d;
      at = i;
    }
  }
  // Example: with tolerance 1, a farthest point 0.8 away lets all interior points drop. One 3 away
  // is kept, and both halves are split again around it.
  if (farthest <= tolerance) return;
  keep[at] = true;
  keep_far_points(line, first, at, tolerance, keep);
  keep_far_points(line, at, last, tolerance, keep);
}

}  // namespace

void thin_to_centre_lines(InkImage& image) {
  while (true) {
    const bool a = thinning_pass(image, true);
    const bool b = thinning_pass(image, false);
    if (!a && !b) return;
  }
}

std::vector<Polyline> trace_centre_lines(const InkImage& thinned) {
  Tracer tracer{thinned, std::vector<uint8_t>(thinned.ink.size(), 0)};
  std::vector<Polyline> lines;
  // Free ends first, then forks, then whatever is left (closed loops).
  for (int wanted : {1, 3, 2, 0}) {
    for (int y = 0; y < thinned.height; ++y) {
      for (int x = 0; x < thinned.width; ++x) {
        if (!tracer.open(x, y)) continue;
        const int n = neighbour_count(thinned, x, y);
        if (wanted == 3 ? n < 3 : n != wanted) continue;
        lines.push_back(tracer.walk(x, y));
      }
    }
  }
  return lines;
}

Polyline smooth_and_simplify(const Polyline& line, double tolerance) {
  // With fewer than three points there is nothing between the ends to smooth or drop.
  if (line.size() < 3) return line;
  Polyline smooth = line;
  for (int round = 0; round < 2; ++round) {
    const Polyline before = smooth;
    for (size_t i = 1; i + 1 < smooth.size(); ++i) {
      // Uses 1-2-1 weights read from the previous round's copy. Example: y values 0, 1, 0 give a
      // middle of 0.5 after one round.
      smooth[i] = {(before[i - 1].x + 2 * before[i].x + before[i + 1].x) / 4,
                   (before[i - 1].y + 2 * before[i].y + before[i + 1].y) / 4};
    }
  }
  std::vector<bool> keep(smooth.size(), false);
  keep.front() = keep.back() = true;
  keep_far_points(smooth, 0, smooth.size() - 1, tolerance, keep);
  Polyline out;
  for (size_t i = 0; i < smooth.size(); ++i) {
    if (keep[i]) out.push_back(smooth[i]);
  }
  return out;
}

double polyline_length(const Polyline& line) {
  double total = 0;
  // Sums straight segment lengths; fewer than two points give 0.
  for (size_t i = 1; i < line.size(); ++i) total += std::hypot(line[i].x - line[i - 1].x, line[i].y - line[i - 1].y);
  return total;
}

std::string svg_path(const Polyline& line) {
  std::string d;
  char part[48];
  for (size_t i = 0; i < line.size(); ++i) {
    // Commands follow each other without spaces. Example: (1, 2) then (3.5, 4) gives "M1.0 2.0L3.5
    // 4.0".
    std::snprintf(part, sizeof part, "%s%.1f %.1f", i == 0 ? "M" : "L", line[i].x, line[i].y);
    d += part;
  }
  return d;
}

}  // namespace lumora
