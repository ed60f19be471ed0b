#include "world_surround.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora {
namespace {

constexpr double kPi = std::numbers::pi;
// Smearing grows with the distance from the frame with this exponent: slow
// enough that the mirrored detail stays visible beside the photo.
constexpr double kSmearGrowth = 0.6;
// Above or below the frame, full smearing is reached this many photo heights out.
constexpr double kVerticalSmearReach = 1.2;
// Steepest elevation used for the vertical projection (just short of the pole).
constexpr double kMaxElevation = 89.0 * kPi / 180.0;

// Half the width of every row, averaged in pairs.
Image halve_rows(const Image& in) {
  Image out;
  out.width = std::max(1, in.width / 2);
  out.height = in.height;
  out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
  for (int y = 0; y < in.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const int a = std::min(in.width - 1, 2 * x), b = std::min(in.width - 1, 2 * x + 1);
      for (int c = 0; c < 3; ++c) {
        const int sum = in.rgb[(static_cast<size_t>(y) * in.width + a) * 3 + c] +
                        in.rgb[(static_cast<size_t>(y) * in.width + b) * 3 + c];
        out.rgb[(static_cast<size_t>(y) * out.width + x) * 3 + c] = static_cast<uint8_t>((sum + 1) / 2);
      }
    }
  }
  return out;
}

// Folds an angle beyond the frame back into it, mirroring at each edge, so
// that the continuation is seamless at the edges.
double mirror_into(double angle, double half) {
  const double period = 4 * half;
  double t = std::fmod(angle + half, period);
  if (t < 0) t += period;
  return (t <= 2 * half ? t : period - t) - half;
}

uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L)); }

void put(Image& image, int x, int y, const Rgb& c) {
  uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
  for (int i = 0; i < 3; ++i) p[i] = to_byte(c[i]);
}

Image blank(int width, int height) {
  return Image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
}

}  // namespace

PhotoSurround::PhotoSurround(const Image& image, double focal_px)
    : focal_(focal_px), half_width_(std::atan((image.width / 2.0) / focal_px)) {
  levels_.push_back(image);
  while (levels_.back().width > 1) levels_.push_back(halve_rows(levels_.back()));
}

Rgb PhotoSurround::sample_level(int level, double u, double v) const {
  // u, v in the full-size photo's pixel units; bilinear in this level.
  const Image& img = levels_[level];
  const double scale = static_cast<double>(img.width) / levels_[0].width;
  const double x = std::clamp(u * scale - 0.5, 0.0, img.width - 1.0);
  const double y = std::clamp(v - 0.5, 0.0, img.height - 1.0);
  const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
  const int x1 = std::min(x0 + 1, img.width - 1), y1 = std::min(y0 + 1, img.height - 1);
  const double fx = x - x0, fy = y - y0;
  Rgb out{};
  for (int c = 0; c < 3; ++c) {
    const auto at = [&](int px, int py) {
      return img.rgb[(static_cast<size_t>(py) * img.width + px) * 3 + c];
    };
    const double top = at(x0, y0) * (1 - fx) + at(x1, y0) * fx;
    const double bottom = at(x0, y1) * (1 - fx) + at(x1, y1) * fx;
    out[c] = static_cast<float>(top * (1 - fy) + bottom * fy);
  }
  return out;
}

Rgb PhotoSurround::sample(double u, double v, double level) const {
  const int top = static_cast<int>(levels_.size()) - 1;
  level = std::clamp(level, 0.0, static_cast<double>(top));
  const int below = static_cast<int>(level);
  const int above = std::min(below + 1, top);
  const double t = level - below;
  const Rgb a = sample_level(below, u, v);
  if (t == 0 || above == below) return a;
  const Rgb b = sample_level(above, u, v);
  return {a[0] + static_cast<float>(t) * (b[0] - a[0]), a[1] + static_cast<float>(t) * (b[1] - a[1]),
          a[2] + static_cast<float>(t) * (b[2] - a[2])};
}

Rgb PhotoSurround::colour(double x, double y, double z) const {
  const Image& photo = levels_[0];
  const double yaw = std::atan2(x, z);
  const double elevation = std::clamp(std::atan2(y, std::hypot(x, z)), -kMaxElevation, kMaxElevation);
  const double beside = std::max(0.0, std::abs(yaw) - half_width_) / (kPi - half_width_);
  const double folded = mirror_into(yaw, half_width_);
  const double u = photo.width / 2.0 + focal_ * std::tan(folded);
  // Rows follow the photo's projection in its frame and straighten out toward
  // the back, where both sides must land on the same row.
  const double v =
      photo.height / 2.0 + focal_ * std::tan(elevation) / std::cos(folded * (1 - beside));

  const double max_level = static_cast<double>(levels_.size() - 1);
  const double beyond_rows = std::max({0.0, -v, v - photo.height}) / photo.height;
  const double smear = std::max(std::pow(beside, kSmearGrowth),
                                std::pow(std::min(1.0, beyond_rows / kVerticalSmearReach),
                                         kSmearGrowth));
  return sample(u, v, smear * max_level);
}

Image render_panorama(const PhotoSurround& surround, int width, int height) {
  Image out = blank(width, height);
  for (int row = 0; row < height; ++row) {
    const double elevation = ((row + 0.5) / height - 0.5) * kPi;  // down positive
    for (int col = 0; col < width; ++col) {
      const double yaw = ((col + 0.5) / width - 0.5) * 2 * kPi;
      const double c = std::cos(elevation);
      put(out, col, row, surround.colour(c * std::sin(yaw), std::sin(elevation), c * std::cos(yaw)));
    }
  }
  return out;
}

Image render_view(const PhotoSurround& surround, int width, int height,
                  double vertical_fov_degrees) {
  Image out = blank(width, height);
  const double f = (height / 2.0) / std::tan(vertical_fov_degrees * kPi / 360.0);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      put(out, col, row,
          surround.colour(col + 0.5 - width / 2.0, row + 0.5 - height / 2.0, f));
    }
  }
  return out;
}

}  // namespace lumora
