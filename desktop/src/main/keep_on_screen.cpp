/*
 * Decides and applies how a windowed window is brought fully into the work area. plan_placement is
 * a pure test on two rectangles, and keep_on_screen reads the window's state and bounds and then
 * applies the chosen move or shrink.
 */
#include "keep_on_screen.h"

#include <algorithm>

namespace lumora {
namespace {

// Products are formed in 64 bits so that no input overflows; every result
// fits back into 32 bits and matches 32-bit arithmetic for sane sizes.
std::int32_t scaled(std::int32_t value, std::int32_t numerator, std::int32_t denominator) {
  // Example: a width of 1920 scaled by 9/10 gives 1728, and by 4/5 gives 1536.
  return static_cast<std::int32_t>(static_cast<std::int64_t>(value) * numerator / denominator);
}

std::int32_t clamp_into(std::int32_t v, std::int32_t lo, std::int32_t hi) {
  return std::max(lo, std::min(v, hi));
}

}  // namespace

Placement plan_placement(const Rect& w, const Rect& a) {
  // "Visible" means entirely inside the area; a window that only touches the edge still counts.
  const bool visible = w.x >= a.x && w.y >= a.y && w.x + w.width <= a.x + a.width &&
                       w.y + w.height <= a.y + a.height;
  if (visible) return StayPut{};
  // Both sides must be under 90 % of the area, which also keeps each clamp's upper bound above its
  // lower one. Example: area x 0 and width 1920, window x 1500 and width 800, gives clamp(1500, 0,
  // 1120), so x becomes 1120.
  if (w.width < scaled(a.width, 9, 10) && w.height < scaled(a.height, 9, 10)) {
    return MoveTo{clamp_into(w.x, a.x, a.x + a.width - w.width),
                  clamp_into(w.y, a.y, a.y + a.height - w.height)};
  }
  const std::int32_t nw = scaled(a.width, 4, 5);
  const std::int32_t nh = scaled(a.height, 4, 5);
  // Example: an area width of 1920 gives nw 1536 and x offset (1920-1536)/2 = 192.
  return ShrinkAndMaximize{{a.x + (a.width - nw) / 2, a.y + (a.height - nh) / 2, nw, nh}};
}

void keep_on_screen(WindowOps& window) {
  // A state query that fails counts as false, so only states that are positively known skip the
  // adjustment.
  if (answer_or_false([&] { return window.is_maximized(); }) ||
      answer_or_false([&] { return window.is_fullscreen(); }) ||
      answer_or_false([&] { return window.is_minimized(); }))
    return;
  const auto area = window.work_area();
  // When no work area or outer bounds can be read, the window is left alone.
  if (!area) return;
  Rect bounds;
  try {
    bounds = window.outer_bounds();
  } catch (const WindowError&) {
    return;
  }
  const Placement placement = plan_placement(bounds, *area);
  if (const auto* move = std::get_if<MoveTo>(&placement)) {
    ignoring_failure([&] { window.move(move->x, move->y); });
  } else if (const auto* shrink = std::get_if<ShrinkAndMaximize>(&placement)) {
    // The three steps run in order, and each failure is ignored on its own, so a failed resize
    // still moves and maximizes.
    ignoring_failure([&] { window.resize(shrink->bounds.width, shrink->bounds.height); });
    ignoring_failure([&] { window.move(shrink->bounds.x, shrink->bounds.y); });
    ignoring_failure([&] { window.maximize(); });
  }
}

}  // namespace lumora
