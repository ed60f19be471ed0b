#include "depth.h"

#include <algorithm>
#include <cmath>
#include <thread>

namespace lumora {
namespace {

struct Planes {
  int w = 0, h = 0;
  std::vector<float> luma, saturation, darkness, blueness;
};

Planes colour_planes(const Image& img) {
  Planes p;
  p.w = img.width;
  p.h = img.height;
  const size_t n = size_t(p.w) * p.h;
  p.luma.resize(n);
  p.saturation.resize(n);
  p.darkness.resize(n);
  p.blueness.resize(n);
  for (size_t i = 0; i < n; ++i) {
    const float r = img.rgb[3 * i] / 255.f, g = img.rgb[3 * i + 1] / 255.f,
                b = img.rgb[3 * i + 2] / 255.f;
    const float hi = std::max({r, g, b}), lo = std::min({r, g, b});
    p.luma[i] = 0.299f * r + 0.587f * g + 0.114f * b;
    p.saturation[i] = hi > 1e-4f ? (hi - lo) / hi : 0.f;
    p.darkness[i] = lo;  // per-pixel dark channel, filtered below
    p.blueness[i] = std::clamp(b - 0.5f * (r + g) + 0.1f, 0.f, 1.f);
  }
  return p;
}

// Dark channel at a coarse scale: the minimum colour channel over blocks of
// `block` pixels, then over the 3 × 3 neighbouring blocks, so that small
// bright details (text, highlights) do not read as haze.
std::vector<float> coarse_dark_channel(const Planes& p, int block) {
  const int cw = (p.w + block - 1) / block, ch = (p.h + block - 1) / block;
  std::vector<float> blocks(size_t(cw) * ch, 1.f);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      float& m = blocks[size_t(y / block) * cw + x / block];
      m = std::min(m, p.darkness[size_t(y) * p.w + x]);
    }
  }
  std::vector<float> out(p.darkness.size());
  for (int y = 0; y < p.h; ++y) {
    const int by = y / block;
    for (int x = 0; x < p.w; ++x) {
      const int bx = x / block;
      float m = 1.f;
      for (int j = std::max(0, by - 1); j <= std::min(ch - 1, by + 1); ++j) {
        for (int i = std::max(0, bx - 1); i <= std::min(cw - 1, bx + 1); ++i) {
          m = std::min(m, blocks[size_t(j) * cw + i]);
        }
      }
      out[size_t(y) * p.w + x] = m;
    }
  }
  return out;
}

// Box blur through running sums, radius r, clamped at the borders.
void box_blur(std::vector<float>& v, int w, int h, int r) {
  std::vector<float> tmp(v.size());
  auto pass = [r](const float* in, float* out, int n, int stride) {
    double sum = 0;
    int count = 0;
    for (int i = 0; i < std::min(n, r + 1); ++i) sum += in[size_t(i) * stride], ++count;
    for (int i = 0; i < n; ++i) {
      out[size_t(i) * stride] = static_cast<float>(sum / count);
      const int add = i + r + 1, drop = i - r;
      if (add < n) sum += in[size_t(add) * stride], ++count;
      if (drop >= 0) sum -= in[size_t(drop) * stride], --count;
    }
  };
  for (int y = 0; y < h; ++y) pass(&v[size_t(y) * w], &tmp[size_t(y) * w], w, 1);
  for (int x = 0; x < w; ++x) pass(&tmp[x], &v[x], h, w);
}

// Local contrast: blurred gradient magnitude of the luma.
std::vector<float> local_detail(const Planes& p, int radius) {
  std::vector<float> d(p.luma.size(), 0.f);
  for (int y = 0; y < p.h; ++y) {
    for (int x = 0; x < p.w; ++x) {
      const size_t i = size_t(y) * p.w + x;
      const float gx = p.luma[size_t(y) * p.w + std::min(x + 1, p.w - 1)] - p.luma[size_t(y) * p.w + std::max(x - 1, 0)];
      const float gy = p.luma[size_t(std::min(y + 1, p.h - 1)) * p.w + x] - p.luma[size_t(std::max(y - 1, 0)) * p.w + x];
      d[i] = std::sqrt(gx * gx + gy * gy);
    }
  }
  box_blur(d, p.w, p.h, radius);
  return d;
}

// Rescales to 0..1 between the 2nd and 98th percentile.
void normalise(std::vector<float>& v) {
  if (v.empty()) return;
  std::vector<float> sorted = v;
  const size_t lo_i = sorted.size() / 50, hi_i = sorted.size() - 1 - sorted.size() / 50;
  std::nth_element(sorted.begin(), sorted.begin() + lo_i, sorted.end());
  const float lo = sorted[lo_i];
  std::nth_element(sorted.begin(), sorted.begin() + hi_i, sorted.end());
  const float hi = sorted[hi_i];
  const float span = std::max(hi - lo, 1e-6f);
  for (auto& x : v) x = std::clamp((x - lo) / span, 0.f, 1.f);
}

// The value below which `share` of the central 40% × 40% of the picture lies.
float quantile_of_centre(const std::vector<float>& v, int w, int h, double share) {
  std::vector<float> centre;
  for (int y = h * 3 / 10; y < std::max(h * 7 / 10, h * 3 / 10 + 1); ++y) {
    for (int x = w * 3 / 10; x < std::max(w * 7 / 10, w * 3 / 10 + 1); ++x) {
      centre.push_back(v[size_t(y) * w + x]);
    }
  }
  const auto at = centre.begin() + std::ptrdiff_t(share * (centre.size() - 1));
  std::nth_element(centre.begin(), at, centre.end());
  return *at;
}

// Colour salience: distance of each pixel's colour from the photo's mean
// colour, blurred so that regions rather than single pixels count.
std::vector<float> colour_salience(const Image& img, int radius) {
  const size_t n = size_t(img.width) * img.height;
  double mean[3] = {0, 0, 0};
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < 3; ++c) mean[c] += img.rgb[3 * i + c];
  }
  for (double& m : mean) m /= std::max<size_t>(n, 1);
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) {
    double d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(img.rgb[3 * i + c] - mean[c]);
    out[i] = static_cast<float>(d);
  }
  box_blur(out, img.width, img.height, radius);
  normalise(out);
  return out;
}

// Farness cue per pixel, 0 near .. 1 far, before edge-aware refinement.
std::vector<float> farness_cue(const Planes& p, const Image& img) {
  const int long_side = std::max(p.w, p.h);
  const std::vector<float> salience = colour_salience(img, std::max(1, long_side / 64));
  std::vector<float> haze = coarse_dark_channel(p, std::max(1, long_side / 64));
  normalise(haze);
  std::vector<float> detail = local_detail(p, std::max(1, long_side / 100));
  normalise(detail);

  std::vector<float> far(p.luma.size());
  for (int y = 0; y < p.h; ++y) {
    const float height = 1.f - float(y) / std::max(1, p.h - 1);  // 1 at the top
    const float position = height * height * (3 - 2 * height);
    for (int x = 0; x < p.w; ++x) {
      const size_t i = size_t(y) * p.w + x;
      const float dx = (x - 0.5f * p.w) / long_side, dy = (y - 0.5f * p.h) / long_side;
      const float off_centre = std::min(1.f, 2.f * std::sqrt(dx * dx + dy * dy));
      // Open sky: bright, smooth, bluish or colourless, in the upper part.
      const float sky = height > 0.4f ? std::clamp((p.luma[i] - 0.55f) * 3.f, 0.f, 1.f) *
                                            (1.f - detail[i]) *
                                            std::max(p.blueness[i] * 2.f, 1.f - p.saturation[i])
                                      : 0.f;
      // A distinctive colour near the middle of the frame is likely the subject.
      const float subject = salience[i] * (1.f - off_centre);
      far[i] = 0.40f * position + 0.20f * haze[i] + 0.15f * (1.f - detail[i]) +
               0.10f * off_centre + 0.15f * (1.f - p.saturation[i]) + 0.6f * sky -
               0.25f * subject;
    }
  }
  normalise(far);
  return far;
}

// Runs `body(first, last)` over [0, n) split between this thread and one more.
template <typename Body>
void in_two_halves(int n, Body body) {
  const int half = n / 2;
  std::thread other([&] { body(half, n); });
  body(0, half);
  other.join();
}

}  // namespace

void domain_transform_filter(std::vector<float>& values, const Image& guide,
                             double spatial, double range, int iterations) {
  const int w = guide.width, h = guide.height;
  const double ratio = spatial / range;
  // Colour distance to the previous sample along x and along y (0..765).
  auto step = [&](size_t a, size_t b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) d += std::abs(guide.rgb[3 * a + c] - guide.rgb[3 * b + c]);
    return static_cast<uint16_t>(d);
  };
  std::vector<uint16_t> dx(values.size(), 0), dy(values.size(), 0);
  for (int y = 0; y < h; ++y) {
    for (int x = 1; x < w; ++x) dx[size_t(y) * w + x] = step(size_t(y) * w + x, size_t(y) * w + x - 1);
  }
  for (int y = 1; y < h; ++y) {
    for (int x = 0; x < w; ++x) dy[size_t(y) * w + x] = step(size_t(y) * w + x, size_t(y - 1) * w + x);
  }
  // Feedback weight a^(1 + ratio·distance), tabulated per iteration.
  std::vector<float> weight_of(766);
  // One recursive pass forth and back along lines of `n` samples.
  auto run = [&](const std::vector<uint16_t>& dist, size_t start, size_t stride, int n) {
    for (int i = 1; i < n; ++i) {
      const size_t at = start + size_t(i) * stride;
      values[at] += weight_of[dist[at]] * (values[at - stride] - values[at]);
    }
    for (int i = n - 2; i >= 0; --i) {
      const size_t at = start + size_t(i) * stride;
      values[at] += weight_of[dist[at + stride]] * (values[at + stride] - values[at]);
    }
  };
  for (int k = 0; k < iterations; ++k) {
    const double sigma = spatial * std::sqrt(3.0) * std::pow(2.0, iterations - k - 1) /
                         std::sqrt(std::pow(4.0, iterations) - 1);
    const double a = std::exp(-std::sqrt(2.0) / sigma);
    for (size_t d = 0; d < weight_of.size(); ++d) {
      weight_of[d] = static_cast<float>(std::pow(a, 1.0 + ratio * d / 255.0));
    }
    in_two_halves(h, [&](int first, int last) {
      for (int y = first; y < last; ++y) run(dx, size_t(y) * w, 1, w);
    });
    in_two_halves(w, [&](int first, int last) {
      for (int x = first; x < last; ++x) run(dy, x, w, h);
    });
  }
}

std::vector<float> estimate_depth(const Image& image, const DepthSettings& s) {
  const Planes planes = colour_planes(image);
  std::vector<float> far = farness_cue(planes, image);
  const int long_side = std::max(image.width, image.height);
  domain_transform_filter(far, image, 0.08 * long_side, 0.12, 3);
  const float centre = quantile_of_centre(far, image.width, image.height, 0.5);
  std::vector<float> depth(far.size());
  for (size_t i = 0; i < far.size(); ++i) {
    const double z = s.subject_depth * std::exp(s.relief * (far[i] - centre));
    depth[i] = static_cast<float>(std::clamp(z, s.min_depth, s.max_depth));
  }
  return depth;
}

float subject_depth(const DepthMap& depth) {
  // The subject is the nearer part of the centre, not the background around it.
  return quantile_of_centre(depth.metres, depth.width, depth.height, 0.3);
}

DepthMap estimate_depth_map(const Image& image, int long_side, const DepthSettings& settings) {
  const double scale = std::min(1.0, double(long_side) / std::max(image.width, image.height));
  const Image small = scale < 1 ? resize_area(image, std::max(1, int(std::lround(image.width * scale))),
                                              std::max(1, int(std::lround(image.height * scale))))
                                : image;
  return {small.width, small.height, estimate_depth(small, settings)};
}

}  // namespace lumora
