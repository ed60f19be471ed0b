/*
 * Renders adjustments onto an image and scales a set of adjustments by a strength. Rendering runs
 * in a fixed order: depth blur on the untouched picture, noise reduction, a per-pixel pass, then
 * clarity, sharpening, halation, vignette and grain. The per-pixel pass linearises each channel
 * and applies white balance and exposure in linear light. It then maps through a precomputed tone
 * table to display values, followed by band shifts, saturation, split toning and monochrome.
 */
#include "photo_editor.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "image_effects.h"

namespace lumora {
namespace {

constexpr int kLutSize = 16384;
// Depth for the lens blur is estimated at the reconstruction's working size.
constexpr int kDepthLongSide = 1024;
constexpr float kLumaR = 0.2126f, kLumaG = 0.7152f, kLumaB = 0.0722f;

float srgb_to_linear(float v) {
  return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
}

float linear_to_srgb(float v) {
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
}

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Colour of a black body at `kelvin`, normalised to its brightest channel.
std::array<float, 3> black_body(float kelvin) {
  // Temperatures are held to 1000..40000 K and worked in hundreds, with separate fits below and
  // above t = 66.
  const float t = std::clamp(kelvin, 1000.0f, 40000.0f) / 100.0f;
  const float r = t <= 66 ? 255 : 329.7f * std::pow(t - 60, -0.1332f);
  const float g = t <= 66 ? 99.47f * std::log(t) - 161.12f : 288.12f * std::pow(t - 60, -0.0755f);
  const float b = t >= 66 ? 255 : t <= 19 ? 0 : 138.52f * std::log(t - 10) - 305.04f;
  return {clamp01(r / 255), clamp01(g / 255), clamp01(b / 255)};
}

// Channel gains of the white balance, brightness kept. A warmer setting
// corrects for a bluer light than the reference, so red rises and blue
// falls; green is left to the tint, as on a blue-amber temperature slider.
std::array<float, 3> white_balance_gains(float shift_k, float tint) {
  constexpr float kReference = 6500;
  const auto from = black_body(kReference), to = black_body(kReference + shift_k);
  std::array<float, 3> gain;
  // Red and blue gains are the ratio of reference to target colour in linear light; the divisor's
  // floor of 1e-3 keeps a channel near zero from giving an enormous gain.
  for (int c : {0, 2}) gain[c] = srgb_to_linear(from[c]) / std::max(srgb_to_linear(to[c]), 1e-3f);
  gain[1] = 1 - std::clamp(tint, -100.0f, 100.0f) / 100.0f * 0.15f;
  const float brightness = kLumaR * gain[0] + kLumaG * gain[1] + kLumaB * gain[2];
  // Dividing by the gains' luma keeps brightness; with shift_k 0 and tint 0 every gain comes out
  // as 1.
  for (float& g : gain) g /= brightness;
  return gain;
}

// Monotone cubic through (0,0), the points and (1,1).
float curve_at(const std::vector<std::pair<float, float>>& points, float x) {
  std::vector<std::pair<float, float>> p = {{0, 0}};
  for (const auto& point : points) {
    // Points must strictly increase in x and lie inside (0,1); any other point is dropped, so the
    // curve always runs from (0,0) to (1,1).
    if (point.first > p.back().first && point.first < 1) p.push_back(point);
  }
  p.push_back({1, 1});
  const size_t n = p.size();
  std::vector<float> slope(n - 1), tangent(n);
  for (size_t i = 0; i + 1 < n; ++i) {
    slope[i] = (p[i + 1].second - p[i].second) / (p[i + 1].first - p[i].first);
  }
  tangent[0] = slope[0];
  tangent[n - 1] = slope[n - 2];
  for (size_t i = 1; i + 1 < n; ++i) {
    // A tangent is zero where neighbouring slopes differ in sign, and on rising stretches it is
    // limited to three times the smaller neighbouring slope so the segment does not overshoot.
    tangent[i] = slope[i - 1] * slope[i] <= 0 ? 0 : (slope[i - 1] + slope[i]) / 2;
    const float limit = 3 * std::min(slope[i - 1], slope[i]);
    tangent[i] = std::min(tangent[i], limit);
  }
  // The search stops at the last segment, so x beyond its start is evaluated there; with no points
  // the single segment has tangents 1 and the curve returns x unchanged.
  size_t k = 0;
  while (k + 2 < n && x > p[k + 1].first) ++k;
  const float h = p[k + 1].first - p[k].first, t = (x - p[k].first) / h;
  const float t2 = t * t, t3 = t2 * t;
  return (2 * t3 - 3 * t2 + 1) * p[k].second + (t3 - 2 * t2 + t) * h * tangent[k] +
         (-2 * t3 + 3 * t2) * p[k + 1].second + (t3 - t2) * h * tangent[k + 1];
}

// The tone curve on display values.
float tone(const Adjustments& a, float x) {
  // Blacks and whites move only the bottom and top 30 percent, by at most 0.08, fading to nothing
  // at 0.3 and 0.7.
  if (x < 0.3f) x += a.blacks / 100.0f * 0.08f * std::pow(1 - x / 0.3f, 2.0f);
  if (x > 0.7f) x += a.whites / 100.0f * 0.08f * std::pow((x - 0.7f) / 0.3f, 2.0f);
  x = clamp01(x);
  x += a.shadows / 100.0f * 0.25f * x * (1 - x) * (1 - x) * 6.75f;
  x += a.highlights / 100.0f * 0.25f * x * x * (1 - x) * 6.75f;
  x = clamp01(x);
  // Contrast, with a share of dehaze, bends values by a sine that leaves 0, 0.5 and 1 fixed; k is
  // held within ±0.9.
  const float k = std::clamp((a.contrast + 0.3f * a.dehaze) / 100.0f * 0.7f, -0.9f, 0.9f);
  x -= k * std::sin(2 * std::numbers::pi_v<float> * x) / (2 * std::numbers::pi_v<float>);
  if (!a.curve.empty()) x = curve_at(a.curve, clamp01(x));
  return clamp01(a.black_point + clamp01(x) * (a.white_point - a.black_point));
}

// Linear light (0..1) to the final display value, through the tone curve.
std::vector<float> tone_table(const Adjustments& a) {
  std::vector<float> table(kLutSize);
  // Entries are indexed by linear light but hold final display values, so one lookup does both the
  // display encoding and the whole tone curve.
  for (int i = 0; i < kLutSize; ++i) table[i] = tone(a, linear_to_srgb(float(i) / (kLutSize - 1)));
  return table;
}

float look_up(const std::vector<float>& table, float linear) {
  const float f = clamp01(linear) * (kLutSize - 1);
  // The index is capped at kLutSize - 2 so that i + 1 stays in range; a linear value of 1 gives i
  // 16382 with fraction 1, which is the last entry.
  const int i = std::min(int(f), kLutSize - 2);
  return table[i] + (table[i + 1] - table[i]) * (f - i);
}

struct Hsv {
  float h, s, v;  // degrees, 0..1, 0..1
};

Hsv to_hsv(const float* c) {
  const float mx = std::max({c[0], c[1], c[2]}), mn = std::min({c[0], c[1], c[2]});
  const float d = mx - mn;
  float h = 0;
  if (d > 1e-6f) {
    if (mx == c[0]) h = 60 * std::fmod((c[1] - c[2]) / d + 6, 6.0f);
    else if (mx == c[1]) h = 60 * ((c[2] - c[0]) / d + 2);
    else h = 60 * ((c[0] - c[1]) / d + 4);
  }
  return {h, mx > 0 ? d / mx : 0, mx};
}

void from_hsv(Hsv hsv, float* c) {
  const float h = std::fmod(std::fmod(hsv.h, 360.0f) + 360.0f, 360.0f) / 60.0f;
  const float chroma = hsv.v * hsv.s, x = chroma * (1 - std::abs(std::fmod(h, 2.0f) - 1));
  // The cap keeps h from indexing past the sixth sector if it rounds up to 6.
  const int sector = std::min(int(h), 5);
  const float table[6][3] = {{chroma, x, 0}, {x, chroma, 0}, {0, chroma, x},
                             {0, x, chroma}, {x, 0, chroma}, {chroma, 0, x}};
  const float m = hsv.v - chroma;
  for (int k = 0; k < 3; ++k) c[k] = table[sector][k] + m;
}

// Weights of the two bands around `hue`, linear between their centres.
std::array<float, kBandCount> band_weights(float hue) {
  std::array<float, kBandCount> w{};
  for (int b = 0; b < kBandCount; ++b) {
    const int next = (b + 1) % kBandCount;
    // The last band wraps to 360, so hues past the last centre are shared with the first band; a
    // hue halfway between two centres gives each 0.5.
    const float start = kBandHues[b], end = next == 0 ? 360.0f : kBandHues[next];
    if (hue >= start && hue < end) {
      const float t = (hue - start) / (end - start);
      w[b] = 1 - t;
      w[next] = t;
    }
  }
  return w;
}

bool any_band_shift(const Adjustments& a) {
  return std::any_of(a.bands.begin(), a.bands.end(), [](const BandShift& b) {
    return b.hue != 0 || b.saturation != 0 || b.lightness != 0;
  });
}

float luma(const float* c) { return kLumaR * c[0] + kLumaG * c[1] + kLumaB * c[2]; }

void shift_bands(const Adjustments& a, float* c) {
  Hsv hsv = to_hsv(c);
  const auto w = band_weights(hsv.h);
  float hue = 0, sat = 0, light = 0;
  for (int b = 0; b < kBandCount; ++b) {
    hue += w[b] * a.bands[b].hue * 0.5f;
    sat += w[b] * a.bands[b].saturation / 100.0f;
    light += w[b] * a.bands[b].lightness / 100.0f;
  }
  hsv.h += hue;
  const float s = hsv.s;
  hsv.s = clamp01(hsv.s * (1 + sat));
  // The lightness change is weighted by the original saturation, so greys are neither lightened
  // nor darkened by any band.
  hsv.v = clamp01(hsv.v * (1 + light * 0.5f * s));
  from_hsv(hsv, c);
}

void saturate(const Adjustments& a, float* c) {
  const float y = luma(c);
  const float chroma = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
  // Vibrance fades as chroma grows and has no effect once chroma reaches 2/3; both factors floor
  // at 0, where the pixel becomes its luma.
  const float factor = std::max(0.0f, 1 + a.saturation / 100.0f + 0.3f * a.dehaze / 100.0f) *
                       std::max(0.0f, 1 + a.vibrance / 100.0f * (1 - std::min(1.0f, chroma * 1.5f)));
  for (int k = 0; k < 3; ++k) c[k] = y + (c[k] - y) * factor;
}

// The colour a grade adds at full weight: its hue without its brightness.
struct Wash {
  std::array<float, 3> offset{};
  bool active = false;
};

Wash wash_of(const Grade& g) {
  Wash w;
  if (g.amount <= 0) return w;
  float tint[3];
  from_hsv({g.hue, 1, 1}, tint);
  const float y = luma(tint);
  // Removing the tint's luma makes a grade change colour without changing brightness.
  for (int k = 0; k < 3; ++k) w.offset[k] = g.amount * (tint[k] - y) * 0.6f;
  w.active = true;
  return w;
}

// Split toning: each wash weighted by how much of its tonal range a pixel is in.
struct Washes {
  Wash shadows, midtones, highlights;
  explicit Washes(const Adjustments& a)
      : shadows(wash_of(a.shadow_grade)),
        midtones(wash_of(a.midtone_grade)),
        highlights(wash_of(a.highlight_grade)) {}

  void apply(float* c) const {
    if (!shadows.active && !midtones.active && !highlights.active) return;
    const float y = clamp01(luma(c));
    // Weights follow luma; at y 0.5 they are 0.25 for shadows, 1 for midtones and 0.25 for
    // highlights.
    const float weights[3] = {(1 - y) * (1 - y), 4 * y * (1 - y), y * y};
    const Wash* washes[3] = {&shadows, &midtones, &highlights};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) c[k] += washes[i]->offset[k] * weights[i];
    }
  }
};

void to_monochrome(const Adjustments& a, float* c) {
  // Panchromatic film weights: reds render lighter than in display luma.
  float gray = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
  const Hsv hsv = to_hsv(c);
  const auto w = band_weights(hsv.h);
  // Each band's mix moves grey in proportion to saturation times value, so neutral pixels are
  // unaffected by the mix.
  for (int b = 0; b < kBandCount; ++b) gray += w[b] * a.mono_mix[b] / 100.0f * hsv.s * hsv.v * 0.5f;
  c[0] = c[1] = c[2] = clamp01(gray);
}

void apply_pointwise(Image& image, const Adjustments& a) {
  std::array<float, 256> linear;
  for (int i = 0; i < 256; ++i) linear[i] = srgb_to_linear(i / 255.0f);
  const auto gain = white_balance_gains(a.temperature_k, a.tint);
  // Exposure is clamped to ±5 EV, a linear factor from 1/32 to 32.
  const float exposure = std::exp2(std::clamp(a.exposure_ev, -5.0f, 5.0f));
  const auto table = tone_table(a);
  const bool bands = any_band_shift(a);
  const Washes washes(a);
  const size_t count = size_t(image.width) * image.height;
  for (size_t i = 0; i < count; ++i) {
    uint8_t* p = &image.rgb[i * 3];
    float c[3];
    for (int k = 0; k < 3; ++k) c[k] = look_up(table, linear[p[k]] * gain[k] * exposure);
    if (bands) shift_bands(a, c);
    saturate(a, c);
    washes.apply(c);
    if (a.monochrome) to_monochrome(a, c);
    for (int k = 0; k < 3; ++k) p[k] = uint8_t(std::lround(clamp01(c[k]) * 255));
  }
}

}  // namespace

Image apply_adjustments(const Image& image, const Adjustments& a, uint64_t seed) {
  // The input is left unchanged; every step works on this copy.
  Image out = image;
  if (a.depth_blur > 0) {
    // The same depth the reconstruction estimates; its subject is what stays sharp.
    const DepthMap depth = estimate_depth_map(out, kDepthLongSide, DepthSettings{});
    blur_by_depth(out, depth, subject_depth(depth), a.depth_blur);
  }
  reduce_noise(out, a.noise_reduction, a.colour_noise_reduction);
  apply_pointwise(out, a);
  add_clarity(out, a.clarity + 0.5f * a.dehaze);
  sharpen(out, a.sharpen, a.sharpen_radius, a.sharpen_masking);
  add_halation(out, a.halation);
  add_vignette(out, a.vignette);
  // The seed is passed only to the grain step.
  add_grain(out, a.grain, a.grain_size, a.grain_roughness, seed);
  return out;
}

Adjustments scaled(const Adjustments& a, float f) {
  // Fields not handled below, such as the sharpen radius, grain size and the monochrome switch,
  // are copied unchanged.
  Adjustments s = a;
  // Each signed setting is multiplied by f and held to its range; with f 0.5, an exposure of 2
  // becomes 1.
  const auto bounded = [f](float v, float limit) { return std::clamp(v * f, -limit, limit); };
  s.exposure_ev = bounded(a.exposure_ev, 5);
  s.temperature_k = bounded(a.temperature_k, 5000);
  for (float* v : {&s.tint, &s.contrast, &s.highlights, &s.shadows, &s.whites, &s.blacks,
                   &s.saturation, &s.vibrance, &s.clarity, &s.dehaze, &s.vignette}) {
    *v = bounded(*v, 100);
  }
  s.black_point = std::clamp(a.black_point * f, 0.0f, 0.5f);
  // The white point scales its distance from 1: with f 0.5, 0.9 becomes 0.95.
  s.white_point = std::clamp(1 - (1 - a.white_point) * f, 0.5f, 1.0f);
  // Curve points move toward the identity by f while keeping their x.
  for (auto& [in, out] : s.curve) out = clamp01(in + (out - in) * f);
  for (auto& b : s.bands) b = {bounded(b.hue, 100), bounded(b.saturation, 100), bounded(b.lightness, 100)};
  // Only the grades' amounts scale; their hues are kept.
  for (Grade* g : {&s.shadow_grade, &s.midtone_grade, &s.highlight_grade}) g->amount = clamp01(g->amount * f);
  for (float& m : s.mono_mix) m = bounded(m, 100);
  for (float* v : {&s.noise_reduction, &s.colour_noise_reduction, &s.sharpen, &s.grain}) {
    *v = std::clamp(*v * f, 0.0f, 150.0f);
  }
  s.halation = clamp01(a.halation * f);
  s.depth_blur = clamp01(a.depth_blur * f);
  return s;
}

}  // namespace lumora
