#pragma once
// The set_fullscreen command: remembers whether the window was maximized when
// it entered full screen, and restores that state when it leaves.
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

#include "command.h"
#include "window_ops.h"

namespace lumora {

// Runs a task on the window's event thread after a delay.
using DelayedTask = std::function<void(std::chrono::milliseconds, std::function<void()>)>;

inline constexpr std::chrono::milliseconds kKeepOnScreenAfterStart{600};
inline constexpr std::chrono::milliseconds kKeepOnScreenAfterFullscreen{350};

class FullscreenControl {
 public:
  FullscreenControl(WindowOps& window, DelayedTask later);

  // `on` missing toggles. Answers the applied state, or the framework's
  // error text when the state cannot be read or set.
  CommandResult set_fullscreen(std::optional<bool> on);

 private:
  WindowOps& window_;
  DelayedTask later_;
  std::atomic<bool> was_maximized_{false};
};

}  // namespace lumora
