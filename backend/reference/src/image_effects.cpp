/*
 * Implements the neighbourhood effects by working on float planes in 0..1. blur runs three
 * running-sum box passes per axis, and WideBlur handles large radii by blurring an area-shrunk
 * copy and sampling it back bilinearly. Most effects take a luma difference against a blurred copy
 * and add a weighted delta to all channels through add_to_pixel, which clamps to a byte.
 * blur_by_depth turns depth into per-pixel blur sizes, builds four weighted blur levels and blends
 * the two around each pixel. Grain draws from a splitmix generator started at the caller's seed,
 * so one seed always gives the same grain.
 */
#include "image_effects.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumora {
namespace {

// One channel of floats in 0..1.
struct Plane {
  int width = 0, height = 0;
  std::vector<float> v;
  Plane(int w, int h) : width(w), height(h), v(size_t(w) * h) {}
  // Row-major, indexed in size_t so width × height cannot overflow int.
  float& at(int x, int y) { return v[size_t(y) * width + x]; }
  float at(int x, int y) const { return v[size_t(y) * width + x]; }
};

float luma(const uint8_t* p) {
  // Rec. 709 luma weights over 0..255 channels, scaled to 0..1: pure red gives 0.2126.
  return (0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]) / 255.0f;
}

uint8_t to_byte(float value) {
  // Clamping before truncation saturates out-of-range values and the 0.5 rounds: 1.2 gives 255,
  // −0.1 gives 0, 0.5 gives 128.
  return static_cast<uint8_t>(std::clamp(value * 255.0f + 0.5f, 0.0f, 255.0f));
}

Plane luma_plane(const Image& image) {
  Plane plane(image.width, image.height);
  for (size_t i = 0; i < plane.v.size(); ++i) plane.v[i] = luma(&image.rgb[i * 3]);
  return plane;
}

// Running-sum box blur along one axis, edges clamped.
void blur_line(float* data, int count, size_t stride, int radius, std::vector<float>& scratch) {
  // The line is copied first because writing results overwrites values the running sum still
  // needs.
  scratch.resize(count);
  for (int i = 0; i < count; ++i) scratch[i] = data[size_t(i) * stride];
  const auto sample = [&](int i) { return scratch[std::clamp(i, 0, count - 1)]; };
  float sum = 0;
  // Indices outside the line repeat the edge sample. Example: radius 1 over [1,2,3] starts at
  // 1+1+2 = 4, giving 4/3; sliding adds sample(2) = 3 and drops sample(−1) = 1, giving 6/3 = 2.
  for (int i = -radius; i <= radius; ++i) sum += sample(i);
  const float scale = 1.0f / (2 * radius + 1);
  for (int i = 0; i < count; ++i) {
    data[size_t(i) * stride] = sum * scale;
    sum += sample(i + radius + 1) - sample(i - radius);
  }
}

// Three box passes: close to a Gaussian of about `radius` standard deviations.
void blur(Plane& plane, int radius) {
  if (radius < 1) return;
  std::vector<float> scratch;
  for (int pass = 0; pass < 3; ++pass) {
    for (int y = 0; y < plane.height; ++y) {
      blur_line(&plane.at(0, y), plane.width, 1, radius, scratch);
    }
    for (int x = 0; x < plane.width; ++x) {
      blur_line(&plane.at(x, 0), plane.height, plane.width, radius, scratch);
    }
  }
}

// Area average over `factor` × `factor` blocks.
Plane shrink(const Plane& plane, int factor) {
  // Sizes round up so partial blocks get a cell, and counts makes each cell average only its real
  // pixels: width 10 with factor 4 gives 3 columns, the last of 2 pixels.
  Plane small((plane.width + factor - 1) / factor, (plane.height + factor - 1) / factor);
  std::vector<int> counts(small.v.size(), 0);
  for (int y = 0; y < plane.height; ++y) {
    for (int x = 0; x < plane.width; ++x) {
      small.at(x / factor, y / factor) += plane.at(x, y);
      ++counts[size_t(y / factor) * small.width + x / factor];
    }
  }
  for (size_t i = 0; i < small.v.size(); ++i) small.v[i] /= std::max(1, counts[i]);
  return small;
}

// Bilinear sample of a plane shrunk by `factor`, at full-size pixel (x, y).
float sample(const Plane& small, int factor, int x, int y) {
  // Pixel centres are aligned: with factor 4, x = 0 maps to −0.375, clamped to 0; x = 6 maps to
  // 1.125, taking 87.5% of column 1 and 12.5% of column 2.
  const float fx = std::clamp((x + 0.5f) / factor - 0.5f, 0.0f, small.width - 1.0f);
  const float fy = std::clamp((y + 0.5f) / factor - 0.5f, 0.0f, small.height - 1.0f);
  const int x0 = int(fx), y0 = int(fy);
  const int x1 = std::min(x0 + 1, small.width - 1), y1 = std::min(y0 + 1, small.height - 1);
  const float tx = fx - x0, ty = fy - y0;
  const float top = small.at(x0, y0) + (small.at(x1, y0) - small.at(x0, y0)) * tx;
  const float bottom = small.at(x0, y1) + (small.at(x1, y1) - small.at(x0, y1)) * tx;
  return top + (bottom - top) * ty;
}

// A wide blur computed on a shrunk copy: `radius` in full-size pixels.
struct WideBlur {
  int factor;
  Plane small;
  WideBlur(const Plane& plane, int radius)
      : factor(std::max(1, radius / 4)), small(shrink(plane, factor)) {
    blur(small, std::max(1, radius / factor));
  }
  float at(int x, int y) const { return sample(small, factor, x, y); }
};

// Adds `delta` to all three channels of pixel `i`.
void add_to_pixel(Image& image, size_t i, float delta) {
  for (int c = 0; c < 3; ++c) {
    image.rgb[i * 3 + c] = to_byte(image.rgb[i * 3 + c] / 255.0f + delta);
  }
}

uint64_t splitmix(uint64_t& state) {
  // SplitMix64 step: advances the state by a fixed increment and mixes it, so the sequence depends
  // only on the starting state.
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Roughly normal noise with unit spread, from three uniform draws.
float noise(uint64_t& state) {
  float sum = 0;
  // The top 24 bits give a uniform value in [0,1); three sum to mean 1.5 and variance 0.25, so
  // subtracting 1.5 and doubling gives mean 0 and variance 1, within −3..3.
  for (int i = 0; i < 3; ++i) sum += float(splitmix(state) >> 40) / float(1 << 24);
  return (sum - 1.5f) * 2.0f;
}

// How far position `i` of the grown canvas lies outside the photo, as a
// fraction of the border `pad` (0 inside the photo).
float outside_fraction(int i, int pad, int size) {
  if (pad == 0) return 0.0f;
  // With pad 10 and size 100, i = 0 gives 1.0, i = 9 gives 0.1, i = 110 gives 0.1 and i = 119
  // gives 1.0.
  if (i < pad) return float(pad - i) / pad;
  if (i >= pad + size) return float(i - pad - size + 1) / pad;
  return 0.0f;
}

float smoothstep(float edge0, float edge1, float x) {
  // 0 below edge0, 1 above edge1, smooth between; edge0 must differ from edge1.
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// The circle of confusion of every pixel in pixels, from the coarser depth
// grid: zero around the focus (the depth a lens still renders sharp), growing
// towards `widest` (the thin-lens blur is proportional to |1 − focus/depth|);
// the foreground is held back a little.
Plane blur_sizes(const Image& image, const DepthMap& depth, float focus, float widest) {
  Plane coarse(depth.width, depth.height);
  for (size_t i = 0; i < coarse.v.size(); ++i) {
    const float d = depth.metres[i];
    // Example: focus 2 m, depth 4 m gives 0.5; depth 1 m gives 0.7 × (2 − 1) = 0.7.
    const float defocus = d >= focus ? 1 - focus / d : 0.7f * (focus / d - 1);
    constexpr float kSharpZone = 0.15f;
    // Defocus 0.5 gives (0.5 − 0.15) / 0.85 ≈ 0.41 of widest; 1 or more gives widest.
    coarse.v[i] = std::clamp((defocus - kSharpZone) / (1 - kSharpZone), 0.0f, 1.0f) * widest;
  }
  Plane sizes(image.width, image.height);
  const float sx = float(depth.width) / image.width, sy = float(depth.height) / image.height;
  for (int y = 0; y < image.height; ++y) {
    const float fy = std::clamp((y + 0.5f) * sy - 0.5f, 0.0f, depth.height - 1.0f);
    const int y0 = int(fy), y1 = std::min(y0 + 1, depth.height - 1);
    for (int x = 0; x < image.width; ++x) {
      const float fx = std::clamp((x + 0.5f) * sx - 0.5f, 0.0f, depth.width - 1.0f);
      const int x0 = int(fx), x1 = std::min(x0 + 1, depth.width - 1);
      const float top = coarse.at(x0, y0) + (coarse.at(x1, y0) - coarse.at(x0, y0)) * (fx - x0);
      const float bottom = coarse.at(x0, y1) + (coarse.at(x1, y1) - coarse.at(x0, y1)) * (fx - x0);
      sizes.at(x, y) = top + (bottom - top) * (fy - y0);
    }
  }
  return sizes;
}

// The picture blurred at one radius, each pixel weighted by how much it
// belongs to that blur (sharp pixels barely take part): colour = Σwc / Σw.
struct BlurLevel {
  std::vector<WideBlur> channels;  // red, green, blue premultiplied by the weight, then the weight
  BlurLevel(const Image& image, const Plane& sizes, float radius) {
    Plane weight(image.width, image.height);
    for (size_t i = 0; i < weight.v.size(); ++i) {
      // Full weight once the blur size reaches 3/4 of this level's radius, never below 0.02 so the
      // weight sum stays positive: size 0 gives 0.02.
      weight.v[i] = std::clamp(2 * sizes.v[i] / radius - 0.5f, 0.02f, 1.0f);
    }
    const int blur_radius = std::max(1, int(std::lround(radius)));
    for (int c = 0; c < 3; ++c) {
      Plane weighted(image.width, image.height);
      for (size_t i = 0; i < weighted.v.size(); ++i) weighted.v[i] = weight.v[i] * image.rgb[i * 3 + c] / 255.0f;
      channels.emplace_back(weighted, blur_radius);
    }
    channels.emplace_back(weight, blur_radius);
  }
  // Low-weight sharp neighbours add little to the average; the 1e-4 floor avoids dividing by zero.
  float at(int c, int x, int y) const { return channels[c].at(x, y) / std::max(channels[3].at(x, y), 1e-4f); }
};

}  // namespace

void blur_by_depth(Image& image, const DepthMap& depth, float focus, float amount) {
  constexpr int kLevels = 4;
  // Amount 0.5 on a 4000-pixel long side gives widest = 40 pixels and levels of radius 10, 20, 30
  // and 40.
  const float widest = std::clamp(amount, 0.0f, 1.0f) * 0.02f * std::max(image.width, image.height);
  if (widest < 1 || depth.metres.empty()) return;
  const Plane sizes = blur_sizes(image, depth, focus, widest);
  std::vector<BlurLevel> levels;
  for (int k = 1; k <= kLevels; ++k) levels.emplace_back(image, sizes, widest * k / kLevels);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t i = size_t(y) * image.width + x;
      // Between the two levels around this pixel's blur; level 0 is the picture itself.
      const float t = sizes.v[i] / widest * kLevels;
      const int below = std::min(int(t), kLevels - 1);
      const float mix = std::min(t - below, 1.0f);
      for (int c = 0; c < 3; ++c) {
        const float sharp = below == 0 ? image.rgb[i * 3 + c] / 255.0f : levels[below - 1].at(c, x, y);
        image.rgb[i * 3 + c] = to_byte(sharp + (levels[below].at(c, x, y) - sharp) * mix);
      }
    }
  }
}

void reduce_noise(Image& image, float luminance, float colour) {
  const size_t count = size_t(image.width) * image.height;
  if (luminance > 0) {
    const Plane y = luma_plane(image);
    Plane smooth = y;
    blur(smooth, 1);
    const float strength = std::min(luminance, 100.0f) / 100.0f * 0.9f;
    for (size_t i = 0; i < count; ++i) {
      const float d = y.v[i] - smooth.v[i];
      // Differences as large as an edge are kept; small ones are noise.
      const float keep = std::exp(-(d * d) / (2 * 0.035f * 0.035f));
      add_to_pixel(image, i, -strength * keep * d);
    }
  }
  if (colour > 0) {
    // Recomputed so colour differences come from the picture after the luminance pass.
    const Plane y = luma_plane(image);
    Plane red(image.width, image.height), blue(image.width, image.height);
    for (size_t i = 0; i < count; ++i) {
      red.v[i] = image.rgb[i * 3] / 255.0f - y.v[i];
      blue.v[i] = image.rgb[i * 3 + 2] / 255.0f - y.v[i];
    }
    Plane red_smooth = red, blue_smooth = blue;
    blur(red_smooth, 2);
    blur(blue_smooth, 2);
    const float mix = std::min(colour, 100.0f) / 100.0f * 0.9f;
    for (size_t i = 0; i < count; ++i) {
      const float cr = red.v[i] + (red_smooth.v[i] - red.v[i]) * mix;
      const float cb = blue.v[i] + (blue_smooth.v[i] - blue.v[i]) * mix;
      const float r = y.v[i] + cr, b = y.v[i] + cb;
      // Green is solved from the luma equation, so the pixel keeps luma y while red and blue
      // change.
      const float g = (y.v[i] - 0.2126f * r - 0.0722f * b) / 0.7152f;
      image.rgb[i * 3] = to_byte(r);
      image.rgb[i * 3 + 1] = to_byte(g);
      image.rgb[i * 3 + 2] = to_byte(b);
    }
  }
}

void add_clarity(Image& image, float amount) {
  if (amount == 0) return;
  const Plane y = luma_plane(image);
  // A local average over 1/40 of the long side: 100 pixels on a 4000-pixel image.
  const WideBlur local(y, std::max(image.width, image.height) / 40);
  const float strength = amount / 100.0f * 0.8f;
  for (int row = 0; row < image.height; ++row) {
    for (int x = 0; x < image.width; ++x) {
      const size_t i = size_t(row) * image.width + x;
      const float v = y.v[i];
      // 1 at luma 0.5, 0 at black and white, so shadows and highlights are left alone.
      const float midtones = 1 - (2 * v - 1) * (2 * v - 1);
      add_to_pixel(image, i, strength * midtones * (v - local.at(x, row)));
    }
  }
}

void sharpen(Image& image, float amount, float radius, float masking) {
  if (amount <= 0) return;
  const Plane y = luma_plane(image);
  Plane soft = y;
  blur(soft, std::max(1, int(std::lround(radius))));
  // Masking 100 gives a threshold of 0.03; the mask reaches full strength by 0.05.
  const float threshold = std::clamp(masking, 0.0f, 100.0f) / 100.0f * 0.03f;
  const float strength = amount / 100.0f * 1.5f;
  for (size_t i = 0; i < y.v.size(); ++i) {
    const float d = y.v[i] - soft.v[i];
    const float mask = smoothstep(threshold, threshold + 0.02f, std::abs(d));
    add_to_pixel(image, i, strength * mask * d);
  }
}

void add_halation(Image& image, float amount) {
  if (amount <= 0) return;
  Plane bright = luma_plane(image);
  // Only luma above 0.7 glows, quadratically: 0.85 gives 0.25, 1.0 gives 1.
  for (float& v : bright.v) v = std::pow(std::max(0.0f, (v - 0.7f) / 0.3f), 2.0f);
  const WideBlur glow(bright, std::max(2, int(std::max(image.width, image.height) * 0.012)));
  const float strength = std::min(amount, 1.0f) * 0.9f;
  for (int row = 0; row < image.height; ++row) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = &image.rgb[(size_t(row) * image.width + x) * 3];
      const float g = strength * glow.at(x, row);
      // Red gets the glow, green a fifth of it, blue none.
      p[0] = to_byte(p[0] / 255.0f + g);
      p[1] = to_byte(p[1] / 255.0f + g * 0.2f);
    }
  }
}

void add_vignette(Image& image, float amount) {
  if (amount == 0) return;
  const float strength = std::clamp(amount, -100.0f, 100.0f) / 100.0f * 0.7f;
  for (int row = 0; row < image.height; ++row) {
    for (int x = 0; x < image.width; ++x) {
      const float dx = (x + 0.5f) / image.width - 0.5f, dy = (row + 0.5f) / image.height - 0.5f;
      // Scaled so a corner lies at distance 1; darkening or lightening starts at 0.35.
      const float t = smoothstep(0.35f, 1.0f, std::sqrt((dx * dx + dy * dy) * 2));
      uint8_t* p = &image.rgb[(size_t(row) * image.width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        const float v = p[c] / 255.0f;
        // Negative strength scales towards black; positive moves towards white by a share of the
        // headroom left.
        p[c] = to_byte(strength < 0 ? v * (1 + strength * t) : v + (1 - v) * strength * t);
      }
    }
  }
}

void add_grain(Image& image, float amount, float size, float roughness, uint64_t seed) {
  if (amount <= 0) return;
  // Size 0 gives one-pixel clumps, size 50 gives 3.
  const int cell = std::max(1, int(std::lround(1 + size / 25.0f)));
  Plane clumps((image.width + cell - 1) / cell + 1, (image.height + cell - 1) / cell + 1);
  uint64_t state = seed;
  for (float& v : clumps.v) v = noise(state);
  const float fine = std::clamp(roughness, 0.0f, 100.0f) / 100.0f * 0.5f;
  const float strength = std::min(amount, 100.0f) / 100.0f * 0.14f;
  for (int row = 0; row < image.height; ++row) {
    for (int x = 0; x < image.width; ++x) {
      const size_t i = size_t(row) * image.width + x;
      const float coarse = sample(clumps, cell, x, row);
      // Fine noise is drawn per pixel in row order, so the result depends on the seed and the
      // image size.
      const float n = coarse * (1 - fine) + noise(state) * fine;
      const float v = luma(&image.rgb[i * 3]);
      // 0.4 at black and white, 1.0 at luma 0.5, so grain is strongest in mid-tones.
      add_to_pixel(image, i, strength * n * (0.4f + 2.4f * v * (1 - v)));
    }
  }
}

Image extend_canvas(const Image& image, double ratio) {
  // Ratio 0.1 on 1000×600 gives pads 100 and 60 and a 1200×720 output.
  const int pad_x = int(std::lround(image.width * ratio));
  const int pad_y = int(std::lround(image.height * ratio));
  if (pad_x == 0 && pad_y == 0) return image;
  Image out{image.width + 2 * pad_x, image.height + 2 * pad_y, {}};
  out.rgb.resize(size_t(out.width) * out.height * 3);
  // The border first repeats the nearest edge pixel (mirroring would copy
  // shapes into it), then a blur that grows with the distance from the photo
  // turns the streaks into the edge's colours and light.
  std::vector<Plane> channels(3, Plane(out.width, out.height));
  for (int y = 0; y < out.height; ++y) {
    const int sy = std::clamp(y - pad_y, 0, image.height - 1);
    for (int x = 0; x < out.width; ++x) {
      const int sx = std::clamp(x - pad_x, 0, image.width - 1);
      const uint8_t* p = &image.rgb[(size_t(sy) * image.width + sx) * 3];
      for (int c = 0; c < 3; ++c) channels[c].at(x, y) = p[c] / 255.0f;
    }
  }
  const int pad = std::max(pad_x, pad_y);
  std::vector<WideBlur> near, far;
  for (const Plane& channel : channels) {
    near.emplace_back(channel, std::max(2, pad / 8));
    far.emplace_back(channel, std::max(4, pad / 2));
  }
  for (int y = 0; y < out.height; ++y) {
    const float ty = outside_fraction(y, pad_y, image.height);
    for (int x = 0; x < out.width; ++x) {
      // The larger fraction wins, so corners follow whichever side lies further out.
      const float t = std::max(outside_fraction(x, pad_x, image.width), ty);
      uint8_t* p = &out.rgb[(size_t(y) * out.width + x) * 3];
      for (int c = 0; c < 3; ++c) {
        float v = channels[c].at(x, y);
        if (t > 0) {
          // In the first 20% of the border the repeated edge pixel fades into the blur; further
          // out the blur widens from near to far.
          const float soft = near[c].at(x, y) + (far[c].at(x, y) - near[c].at(x, y)) * smoothstep(0.2f, 1.0f, t);
          v += (soft - v) * smoothstep(0.0f, 0.2f, t);
        }
        p[c] = to_byte(v);
      }
    }
  }
  return out;
}

}  // namespace lumora
