#pragma once
// The saved size, position and state of the host's windows, kept in
// `.window-state.json` as an object keyed by window label.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lumora {

inline constexpr std::string_view kWindowStateFile = ".window-state.json";

struct WindowState {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t x = 0;       // last outer position
  std::int32_t y = 0;
  std::int32_t prev_x = 0;  // last position while windowed
  std::int32_t prev_y = 0;
  bool maximized = false;
  bool visible = true;
  // Kept in the file for its format; the window is always frameless, so this
  // is never taken from or applied to the window.
  bool decorated = false;
  bool fullscreen = false;
};

// The state saved for `label`; nullopt when the file is missing, unreadable,
// corrupt or has no valid entry for the label.
std::optional<WindowState> load_window_state(const std::filesystem::path& file,
                                             const std::string& label);

// Writes the state for `label`, keeping other labels of a readable file.
// Creates the folder; replaces the file atomically. False on failure.
bool save_window_state(const std::filesystem::path& file, const std::string& label,
                       const WindowState& state);

}  // namespace lumora
