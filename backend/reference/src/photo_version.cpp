#include "photo_version.h"

#include <algorithm>
#include <cmath>

#include "image_effects.h"
#include "photo_editor.h"

namespace lumora {
namespace {

// The source's pixel budget: the output's, less the extension.
int64_t source_pixels(OutputSize size, double pad_ratio) {
  const double grown = (1 + 2 * pad_ratio) * (1 + 2 * pad_ratio);
  const int64_t output = size == OutputSize::Original ? kMaxEditPixels
                         : size == OutputSize::TwoK   ? kTwoKPixels
                                                      : kOneKPixels;
  return int64_t(output / grown);
}

// Shrinks `image` to about `pixels` pixels, keeping its shape; never enlarges.
Image fit_pixels(Image image, int64_t pixels) {
  const double have = double(image.width) * image.height;
  if (pixels <= 0 || have <= pixels) return image;
  const double s = std::sqrt(pixels / have);
  return resize_area(image, std::max(1, int(std::lround(image.width * s))),
                     std::max(1, int(std::lround(image.height * s))));
}

}  // namespace

Image with_prepared_source(std::string_view source, double pad_ratio, OutputSize size,
                           DecodeBudget& decodes, const std::function<Image(Image)>& finish) {
  const int64_t budget = source_pixels(size, pad_ratio);
  // Twice the side a square budget would have: room for shapes up to 4:1,
  // while a JPEG still decodes at a reduced scale.
  const int long_side = int(std::ceil(2 * std::sqrt(double(budget))));
  const double grown = (1 + 2 * pad_ratio) * (1 + 2 * pad_ratio);
  const int64_t decoded = decoded_pixels(source, long_side);
  const auto canvas = int64_t(double(std::min(decoded, budget)) * grown);
  const DecodeBudget::Reservation room(decodes, decoded + canvas * kEditWorkingCopies);
  Image image = fit_pixels(decode_photo(source, long_side).image, budget);
  return finish(extend_canvas(image, pad_ratio));
}

Image edit_photo(std::string_view source, const Adjustments& adjustments, double pad_ratio,
                 OutputSize size, uint64_t seed, DecodeBudget& decodes) {
  return with_prepared_source(source, pad_ratio, size, decodes, [&](Image image) {
    return apply_adjustments(image, adjustments, seed);
  });
}

}  // namespace lumora
