/*
 * Turns words in a world's description into a colour grade and lays it over pixels and splat
 * colours. mood_of picks the grade: the first table row, in order, with any word found as a
 * substring wins. Both grade overloads share grade_pixel, which pulls each channel toward the
 * pixel's grey, then scales it by the channel gain and adds the lift. A neutral mood returns early
 * and leaves colours untouched.
 */
#include "world_mood.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace lumora {
namespace {

struct MoodWords {
  std::initializer_list<std::string_view> words;
  Mood mood;
};

// Row order decides ties: a description naming both a dusk word and a night word gets the dusk
// grade. Each mood is {gain per channel, saturation, lift}.
const MoodWords kMoods[] = {
    {{"黄昏", "傍晚", "日落", "夕阳", "晚霞", "dusk", "sunset"}, {{1.08f, 0.9f, 0.72f}, 0.95f, 0}},
    {{"夜", "星空", "月光", "night"}, {{0.42f, 0.5f, 0.78f}, 0.6f, 0}},
    {{"清晨", "早晨", "黎明", "日出", "dawn", "morning"}, {{1.02f, 1.0f, 1.08f}, 0.9f, 10}},
    {{"雾", "阴天", "fog", "mist"}, {{0.9f, 0.92f, 0.95f}, 0.45f, 38}},
    {{"雪", "冬", "snow", "winter"}, {{0.95f, 1.0f, 1.1f}, 0.55f, 45}},
};

// Example with the night row: value 200, grey 100, saturation 0.6 gives 160; times gain 0.78 gives
// 124.8, plus lift 0, which rounds to 125. Results are clamped to 0..255.
uint8_t graded(float value, float grey, int channel, const Mood& mood) {
  const float toned = grey + mood.saturation * (value - grey);
  return static_cast<uint8_t>(std::clamp(std::lround(toned * mood.gain[channel] + mood.lift), 0L, 255L));
}

void grade_pixel(uint8_t* rgb, const Mood& mood) {
  const float grey = 0.299f * rgb[0] + 0.587f * rgb[1] + 0.114f * rgb[2];
  // Originals are copied first, so the green and blue results are computed from unmodified values.
  const float r = rgb[0], g = rgb[1], b = rgb[2];
  rgb[0] = graded(r, grey, 0, mood);
  rgb[1] = graded(g, grey, 1, mood);
  rgb[2] = graded(b, grey, 2, mood);
}

}  // namespace

Mood mood_of(std::string_view description) {
  for (const MoodWords& m : kMoods) {
    for (const std::string_view word : m.words) {
      // Plain substring search, so a mood word inside a longer word still matches. An empty
      // description matches nothing and gets the neutral default.
      if (description.find(word) != std::string_view::npos) return m.mood;
    }
  }
  return {};
}

void grade(Image& image, const Mood& mood) {
  if (mood.neutral()) return;
  // `i + 2 < size` stops before a trailing partial pixel.
  for (size_t i = 0; i + 2 < image.rgb.size(); i += 3) grade_pixel(&image.rgb[i], mood);
}

void grade(std::vector<Splat>& splats, const Mood& mood) {
  if (mood.neutral()) return;
  for (Splat& s : splats) grade_pixel(s.color, mood);
}

}  // namespace lumora
