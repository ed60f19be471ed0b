// What the photo editor can do to a picture, in the units a photographer
// reads in an editing prompt (slider values −100..100, kelvin, EV, levels).
#pragma once

#include <array>
#include <utility>
#include <vector>

namespace lumora {

// Colour bands of the per-colour (HSL) sliders and the black-and-white mix.
enum Band { kRed, kOrange, kYellow, kGreen, kAqua, kBlue, kPurple, kMagenta, kBandCount };
// Centre hue of each band in degrees.
constexpr std::array<float, kBandCount> kBandHues = {0, 30, 60, 120, 180, 225, 270, 315};

struct BandShift {
  float hue = 0;         // slider units, about half a degree each
  float saturation = 0;  // −100..100
  float lightness = 0;   // −100..100
  bool operator==(const BandShift&) const = default;
};

// A colour wash of one tonal range (split toning).
struct Grade {
  float hue = 0;     // degrees
  float amount = 0;  // 0..1
};

struct Adjustments {
  float exposure_ev = 0;
  float temperature_k = 0;  // shift of the white balance; positive is warmer
  float tint = 0;           // −100..100; positive towards magenta
  float contrast = 0;       // −100..100
  float highlights = 0, shadows = 0, whites = 0, blacks = 0;  // −100..100
  float black_point = 0;    // output level of black, 0..1 (lifted = faded)
  float white_point = 1;    // output level of white, 0..1
  std::vector<std::pair<float, float>> curve;  // input → output points in 0..1
  float saturation = 0, vibrance = 0;          // −100..100
  std::array<BandShift, kBandCount> bands{};
  Grade shadow_grade, midtone_grade, highlight_grade;
  bool monochrome = false;
  std::array<float, kBandCount> mono_mix{};  // −100..100 per band
  float clarity = 0, dehaze = 0;             // −100..100
  float noise_reduction = 0, colour_noise_reduction = 0;  // 0..100
  float sharpen = 0, sharpen_radius = 1, sharpen_masking = 0;  // 0..150, px, 0..100
  float grain = 0, grain_size = 25, grain_roughness = 50;   // 0..100 each
  float halation = 0;  // 0..1
  float vignette = 0;  // −100..100; negative darkens the corners
  float depth_blur = 0;  // 0..1: shallow depth of field, 1 about a portrait lens at f/1.4
};

// `a` with every change multiplied by `factor` (1: as written).
Adjustments scaled(const Adjustments& a, float factor);

}  // namespace lumora
