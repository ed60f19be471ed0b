/*
 * Implements the fullscreen toggle that saves and restores the maximized state and schedules a
 * keep-on-screen pass after leaving.
 */
#include "fullscreen.h"

#include "keep_on_screen.h"

namespace lumora {

FullscreenControl::FullscreenControl(WindowOps& window, DelayedTask later)
    : window_(window), later_(std::move(later)) {}

CommandResult FullscreenControl::set_fullscreen(std::optional<bool> on) {
  try {
    const bool current = window_.is_fullscreen();
    // A missing `on` inverts the current state; for example, true becomes a target of false.
    const bool target = on.value_or(!current);
    if (target) {
      const bool maximized = answer_or_false([&] { return window_.is_maximized(); });
      // The flag is read back and cleared when leaving, so a maximize state cannot carry over to a
      // later leave.
      was_maximized_.store(maximized);
      if (maximized) ignoring_failure([&] { window_.unmaximize(); });
    }
    window_.set_fullscreen(target);
    if (!target) {
      if (was_maximized_.exchange(false)) {
        ignoring_failure([&] { window_.maximize(); });
      } else {
        // A window that was not maximized is pulled back into the work area after the delay.
        later_(kKeepOnScreenAfterFullscreen, [this] { keep_on_screen(window_); });
      }
    }
    return CommandResult::success(target);
  } catch (const WindowError& e) {
    // Only WindowError from reading or setting full screen becomes a failure; failures in the
    // maximize helpers are swallowed.
    return CommandResult::failure(e.what());
  }
}

}  // namespace lumora
