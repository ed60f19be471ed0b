/*
 * Renders a line sculpture's strokes to RGBA in software and encodes the result as WebP.
 * draw_line_still checks the stroke buffer's size against the description and projects each point
 * through a Projector pinhole camera. It joins consecutive points of a stroke into Segments and
 * sorts them from far to near. draw_segment then paints each segment into a premultiplied float
 * buffer, which is finally turned back into straight 8-bit RGBA. encode_webp_rgba hands the
 * picture to libwebp.
 */
#include "line_still.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include <webp/encode.h>

#include "byte_reader.h"

namespace lumora {
namespace {

constexpr double kReferenceHeight = 900;  // picture height at which lines get their nominal width
// Lines never shrink below this share of their nominal width: at 300 pixels high, 300/900 is 0.33,
// so 0.55 is used instead.
constexpr double kMinWidthShare = 0.55;

struct ScreenPoint {
  double x, y, depth;
  uint8_t rgb[3];
};

struct Segment {
  ScreenPoint a, b;
  // The sum of both end depths, used only for ordering.
  double depth() const { return a.depth + b.depth; }
};

class Projector {
 public:
  // Builds the camera basis: forward points from the eye to the origin, right is horizontal, and
  // up is right × forward.
  Projector(const LineSculptureInfo& info, int width, int height) : width_(width), height_(height) {
    const auto& e = info.eye;
    const double n = std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]);
    f_ = {-e[0] / n, -e[1] / n, -e[2] / n};
    const double rn = std::hypot(f_[2], f_[0]);  // right = forward × (0, 1, 0)
    r_ = {-f_[2] / rn, 0, f_[0] / rn};
    u_ = {r_[1] * f_[2] - r_[2] * f_[1], r_[2] * f_[0] - r_[0] * f_[2], r_[0] * f_[1] - r_[1] * f_[0]};
    eye_ = e;
    // Focal length in pixels from the vertical field of view: at 60° and 900 pixels high it is 450
    // / tan 30° ≈ 779.4.
    focal_ = height / 2.0 / std::tan(info.fov_degrees / 2 * M_PI / 180);
  }

  ScreenPoint operator()(const double p[3]) const {
    const double a[3] = {p[0] - eye_[0], p[1] - eye_[1], p[2] - eye_[2]};
    const double z = a[0] * f_[0] + a[1] * f_[1] + a[2] * f_[2];
    const double x = a[0] * r_[0] + a[1] * r_[1] + a[2] * r_[2];
    const double y = a[0] * u_[0] + a[1] * u_[1] + a[2] * u_[2];
    // Screen y grows downward; depth is the distance along forward, negative behind the eye; rgb
    // is left for the caller.
    return {width_ / 2.0 + focal_ * x / z, height_ / 2.0 - focal_ * y / z, z, {}};
  }

 private:
  int width_, height_;
  std::array<double, 3> eye_, f_, r_, u_;
  double focal_;
};

// Opaque line of `half` pixels half-width with a one-pixel soft edge; colour
// interpolated along it. Accumulates premultiplied colour and coverage.
void draw_segment(const Segment& s, double half, RgbaImage& out, std::vector<float>& premul) {
  // The segment's box, widened by the half-width plus one pixel and clipped to the picture, bounds
  // the pixels that can be touched.
  const int x0 = std::max(0, int(std::floor(std::min(s.a.x, s.b.x) - half - 1)));
  const int x1 = std::min(out.width - 1, int(std::ceil(std::max(s.a.x, s.b.x) + half + 1)));
  const int y0 = std::max(0, int(std::floor(std::min(s.a.y, s.b.y) - half - 1)));
  const int y1 = std::min(out.height - 1, int(std::ceil(std::max(s.a.y, s.b.y) + half + 1)));
  const double dx = s.b.x - s.a.x, dy = s.b.y - s.a.y, len2 = dx * dx + dy * dy;
  for (int py = y0; py <= y1; ++py) {
    for (int px = x0; px <= x1; ++px) {
      const double qx = px + 0.5 - s.a.x, qy = py + 0.5 - s.a.y;
      // t is the pixel centre's projection onto the segment, clamped so the line ends are round; a
      // zero-length segment measures from its first point.
      const double t = len2 > 0 ? std::clamp((qx * dx + qy * dy) / len2, 0.0, 1.0) : 0.0;
      const double dist = std::hypot(qx - t * dx, qy - t * dy);
      // Coverage is 1 out to half − 0.5 and falls linearly to 0 at half + 0.5: with half 2, a
      // pixel 2.2 away gets 0.3.
      const double cover = std::clamp(half + 0.5 - dist, 0.0, 1.0);
      if (cover <= 0) continue;
      float* p = &premul[(size_t(py) * size_t(out.width) + size_t(px)) * 4];
      for (int c = 0; c < 3; ++c) {
        const double colour = (s.a.rgb[c] + t * (s.b.rgb[c] - s.a.rgb[c])) / 255.0;
        // Premultiplied "over": each new, nearer segment replaces the share of the pixel it
        // covers.
        p[c] = float(cover * colour + (1 - cover) * p[c]);
      }
      p[3] = float(cover + (1 - cover) * p[3]);
    }
  }
}

}  // namespace

RgbaImage draw_line_still(const LineSculptureInfo& info, const std::vector<uint8_t>& strokes, int height) {
  const size_t S = size_t(info.strokes), P = size_t(info.points);
  // Positions follow a table of S+1 uint32 point offsets, S more bytes and padding to four; each
  // point has three int16 positions and then three colour bytes. With S = 2 and P = 10, positions
  // start at 16, colours at 76, and the total is 106.
  const size_t positions = 4 * (S + 1) + S + (4 - S % 4) % 4;
  const size_t colours = positions + 6 * P;
  if (strokes.size() != colours + 3 * P) throw std::runtime_error("stroke data does not match its description");
  const int width = int(std::lround(height * info.aspect));
  const Projector project(info, width, height);

  std::vector<Segment> segments;
  segments.reserve(P);
  for (size_t i = 0; i < S; ++i) {
    const uint32_t first = read_le<uint32_t>(strokes, 4 * i), end = read_le<uint32_t>(strokes, 4 * (i + 1));
    // Stroke i covers points first..end−1, ending where stroke i+1 begins.
    if (first > end || end > P) throw std::runtime_error("stroke table out of order");
    ScreenPoint previous{};
    for (uint32_t p = first; p < end; ++p) {
      double xyz[3];
      for (int c = 0; c < 3; ++c) xyz[c] = read_le<int16_t>(strokes, positions + 2 * (3 * p + c)) * info.pos_scale;
      ScreenPoint point = project(xyz);
      std::memcpy(point.rgb, &strokes[colours + 3 * p], 3);
      // Only segments with both ends in front of the eye are kept, so a stroke passing behind the
      // camera is broken there.
      if (p > first && previous.depth > 0 && point.depth > 0) segments.push_back({previous, point});
      previous = point;
    }
  }
  // Farthest first, so nearer lines cover them as the depth test would.
  std::stable_sort(segments.begin(), segments.end(), [](const Segment& a, const Segment& b) { return a.depth() > b.depth(); });

  RgbaImage image{width, height, std::vector<uint8_t>(size_t(width) * size_t(height) * 4, 0)};
  std::vector<float> premul(image.rgba.size(), 0.f);
  const double half = info.line_width * std::max(kMinWidthShare, height / kReferenceHeight) / 2;
  for (const Segment& s : segments) draw_segment(s, half, image, premul);
  for (size_t i = 0; i < premul.size(); i += 4) {
    const float alpha = premul[i + 3];
    // Dividing by coverage undoes the premultiplication, and min caps rounding overshoot;
    // uncovered pixels stay transparent black.
    for (int c = 0; c < 3; ++c) image.rgba[i + c] = alpha > 0 ? uint8_t(std::lround(std::min(1.f, premul[i + c] / alpha) * 255)) : 0;
    image.rgba[i + 3] = uint8_t(std::lround(alpha * 255));
  }
  return image;
}

std::string encode_webp_rgba(const RgbaImage& image, float quality) {
  uint8_t* data = nullptr;
  const size_t size = WebPEncodeRGBA(image.rgba.data(), image.width, image.height, image.width * 4, quality, &data);
  if (size == 0) throw std::runtime_error("cannot encode the still picture");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The buffer was allocated by libwebp, so it is freed with WebPFree once copied.
  WebPFree(data);
  return bytes;
}

}  // namespace lumora
