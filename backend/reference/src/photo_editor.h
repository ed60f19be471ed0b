// The photo editor: applies a set of adjustments to a picture. White balance
// and exposure work on linear light, the tone curve and colour on display
// values, then the neighbourhood effects run. Deterministic for one seed.
#pragma once

#include <cstdint>

#include "edit_adjustments.h"
#include "image_io.h"

namespace lumora {

Image apply_adjustments(const Image& image, const Adjustments& adjustments, uint64_t seed);

}  // namespace lumora
