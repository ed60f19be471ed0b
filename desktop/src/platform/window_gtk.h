#pragma once
// Window `main` on GTK 3: frameless, with the host's size limits and colour,
// tracking its own state for persistence and serving the window operations.
#include <gtk/gtk.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "window_ops.h"
#include "window_state.h"

namespace lumora {

class GtkMainWindow final : public WindowOps {
 public:
  // Null when GTK cannot create the window.
  static std::unique_ptr<GtkMainWindow> create(const std::optional<WindowState>& saved);
  ~GtkMainWindow() override;

  GtkWindow* gtk_window() const { return window_; }

  // Puts the web view in the window; its button presses feed start_dragging.
  void set_content(GtkWidget* view);
  // Called once when the window is about to close, before it is destroyed.
  void on_closing(std::function<void()> callback) { on_closing_ = std::move(callback); }
  // Shows the window unless the saved state says it was hidden.
  void show_initially();
  // Un-minimizes and focuses, in that order.
  void bring_forward();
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
  GtkMainWindow(GtkWindow* window, const std::optional<WindowState>& saved);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_state(GtkWidget*, GdkEventWindowState*, gpointer self);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_press(GtkWidget*, GdkEventButton*, gpointer self);
  void record_geometry();
  int scale() const;

  GtkWindow* window_;
  GdkWindowState gdk_state_ = static_cast<GdkWindowState>(0);
  WindowState state_;
  GdkEvent* last_press_ = nullptr;
  std::function<void()> on_closing_;
};

// Runs `task` on the GTK main loop after `delay`.
void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> task);

}  // namespace lumora
