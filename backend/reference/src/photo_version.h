// One edited version of a photo: decoded at the size the output needs (so a
// 1k edit of a 12 MP photo never holds the full picture), the canvas grown,
// the adjustments applied.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "decode_budget.h"
#include "edit_adjustments.h"
#include "edit_request.h"
#include "image_io.h"

namespace lumora {

// Pixels of a 1k and a 2k output (the whole canvas, extension included).
constexpr int64_t kOneKPixels = 1024 * 1024;
constexpr int64_t kTwoKPixels = 2048 * 2048;
// The most an edited version may have, extension included: an "original"
// size edit of a larger photo, or one grown again and again, is scaled down
// to it.
constexpr int64_t kMaxEditPixels = 32'000'000;
// Copies of the canvas an edit holds at its peak, in 8-bit RGB pixels: the
// canvas, the adjusted copy and the effects' floating-point planes.
constexpr int64_t kEditWorkingCopies = 8;

// The source decoded and shrunk to the output's budget, its canvas grown by
// `pad_ratio` (what an edit changes), passed through `finish` while the
// memory of both is reserved. Throws ImageError when it cannot be read.
Image with_prepared_source(std::string_view source, double pad_ratio, OutputSize size,
                           DecodeBudget& decodes, const std::function<Image(Image)>& finish);

// Throws ImageError when the source cannot be read.
Image edit_photo(std::string_view source, const Adjustments& adjustments, double pad_ratio,
                 OutputSize size, uint64_t seed, DecodeBudget& decodes);

}  // namespace lumora
