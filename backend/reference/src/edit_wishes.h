// Wishes written without numbers ("暖一点", "black and white", "浅景深")
// and requests the photo editor cannot carry out ("去掉这个人", "瘦脸").
#pragma once

#include <bitset>
#include <string>
#include <vector>

#include "edit_adjustments.h"

namespace lumora {

enum class Wish {
  Warmer, Cooler, Brighter, Darker, Vivid, Muted, MoreContrast, LessContrast, SCurve,
  Monochrome, Grain, Vignette, Sharpen, Denoise, Fade, Halation, ShallowDepth, Detail, Count,
};
using Wishes = std::bitset<size_t(Wish::Count)>;

// Wishes named in one clause that does not deny them.
Wishes wishes_in(const std::u32string& clause);
// Each wish sets its adjustment to a moderate value, unless the prompt gave
// that adjustment a number of its own.
void apply_wishes(const Wishes& wishes, Adjustments& a);

// Adds a Chinese description of what `clause` asks that cannot be done here
// (nothing when it asks nothing of the kind). `adjusts` says the clause also
// names an adjustment, so "换成黑白" is a colour change, not a new object.
void note_unsupported(const std::u32string& clause, bool adjusts,
                      std::vector<std::string>& notes);

}  // namespace lumora
