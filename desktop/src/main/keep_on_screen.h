#pragma once
// Pulls a window that is partly off screen back into the work area.
#include <variant>

#include "window_ops.h"

namespace lumora {

struct StayPut {};
struct MoveTo {
  std::int32_t x;
  std::int32_t y;
};
// Shrink to 80 % of the work area, centre, then maximize.
struct ShrinkAndMaximize {
  Rect bounds;
};
using Placement = std::variant<StayPut, MoveTo, ShrinkAndMaximize>;

// Decision for a windowed window with outer bounds `window` on `area`.
Placement plan_placement(const Rect& window, const Rect& area);

// Applies the plan to a windowed window; maximized, full-screen and minimized
// windows are left alone. Individual failures are ignored.
void keep_on_screen(WindowOps& window);

}  // namespace lumora
