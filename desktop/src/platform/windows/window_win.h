#pragma once
// Window `main` on Win32: frameless (no title bar or border, yet resizable at
// its edges), with the host's size limits and colour, tracking its own state
// for persistence and serving the window operations.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "window_ops.h"
#include "window_state.h"

namespace lumora {

class Win32MainWindow final : public WindowOps {
 public:
  // Null when Windows cannot create the window.
  static std::unique_ptr<Win32MainWindow> create(const std::optional<WindowState>& saved);
  ~Win32MainWindow() override;

  HWND handle() const { return window_; }

  // Called once when the window is about to close, before it is destroyed.
  void on_closing(std::function<void()> callback) { on_closing_ = std::move(callback); }
  // Called when the user presses F11.
  void on_fullscreen_key(std::function<void()> callback) { on_fullscreen_key_ = std::move(callback); }
  // Called after the window's size or scale changed, and when it gets the focus.
  void on_resized(std::function<void()> callback) { on_resized_ = std::move(callback); }
  void on_focused(std::function<void()> callback) { on_focused_ = std::move(callback); }
  // Where the web view goes: the client area less the resize edges while windowed.
  RECT content_bounds() const;
  // No system frame, with the drop shadow Windows draws around it; failures are ignored.
  void frameless_with_shadow();
  // Shows the window unless the saved state says it was hidden.
  void show_initially();
  // Un-minimizes and brings the window to the foreground, in that order.
  void bring_forward();
  // Runs `task` on this window's thread after `delay`.
  void run_after(std::chrono::milliseconds delay, std::function<void()> task);
  WindowState state() const { return state_; }

  bool is_fullscreen() override;
  bool is_maximized() override;
  bool is_minimized() override;
  void set_fullscreen(bool on) override;
  void maximize() override;
  void unmaximize() override;
  void minimize() override;
  void close() override;
  void start_dragging() override;
  std::optional<Rect> work_area() override;
  Rect outer_bounds() override;
  void move(std::int32_t x, std::int32_t y) override;
  void resize(std::int32_t width, std::int32_t height) override;

 private:
  explicit Win32MainWindow(const std::optional<WindowState>& saved);
  static LRESULT CALLBACK window_proc(HWND window, UINT message, WPARAM w, LPARAM l);
  LRESULT handle_message(UINT message, WPARAM w, LPARAM l);
  LRESULT hit_test(LPARAM l) const;
  void paint();
  void record_geometry();
  void require_window() const;
  int scaled(int pixels) const;

  HWND window_ = nullptr;
  WindowState state_;
  bool fullscreen_ = false;
  bool start_maximized_ = false, start_fullscreen_ = false;  // as saved, applied when shown
  RECT windowed_bounds_{};  // where full screen returns to
  std::function<void()> on_closing_;
  std::function<void()> on_fullscreen_key_;
  std::function<void()> on_resized_;
  std::function<void()> on_focused_;
  std::map<UINT_PTR, std::function<void()>> timers_;
  UINT_PTR next_timer_ = 1;
};

}  // namespace lumora
