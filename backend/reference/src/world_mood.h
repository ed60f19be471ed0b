// The light of a world as its extra description asks for it: a few words for
// the time of day and the weather ("黄昏", "夜晚", "清晨", "雾", "雪") each
// give a colour grade that the generator lays over the photo's colours, in
// the scene, the ground, the surround, the panorama and the thumbnail.
// Other words change nothing.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "image_io.h"
#include "splats.h"

namespace lumora {

struct Mood {
  std::array<float, 3> gain{1, 1, 1};  // per channel, after desaturation
  float saturation = 1;                // 0 grey .. 1 as photographed
  float lift = 0;                      // added, 0..255
  bool neutral() const { return gain == std::array<float, 3>{1, 1, 1} && saturation == 1 && lift == 0; }
};

// The grade the description asks for; the first matching word wins.
Mood mood_of(std::string_view description);

void grade(Image& image, const Mood& mood);
void grade(std::vector<Splat>& splats, const Mood& mood);

}  // namespace lumora
