/*
 * Builds and drives the single top-level GTK window and keeps a WindowState current for saving and
 * restoring. The private constructor, reached only through create, styles the window, restores
 * saved geometry and connects signals: configure events record geometry, window-state events copy
 * the maximized and full-screen flags into gdk_state_ and state_, and delete records the final
 * geometry and visibility and runs the closing callback. Button presses on the content view are
 * copied into last_press_, which start_dragging needs. The WindowOps methods take and return
 * device pixels and convert through the widget's scale factor.
 */
#include "window_gtk.h"

#include <utility>

#include "app_icons.h"
#include "app_identity.h"

namespace lumora {
namespace {

// The provider is attached only to this window's style context and matches only through the class
// added here; application priority puts it above theme rules.
void apply_background(GtkWindow* window) {
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, "window.lumora-main { background-color: #F6F4EF; }", -1, nullptr);
  GtkStyleContext* style = gtk_widget_get_style_context(GTK_WIDGET(window));
  gtk_style_context_add_class(style, "lumora-main");
  gtk_style_context_add_provider(style, GTK_STYLE_PROVIDER(css), GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

// No system title bar or border. An empty client-side title bar keeps GTK's
// drop shadow (where a compositor runs) and its resize edges.
void make_frameless(GtkWindow* window) {
  GtkWidget* empty_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // A height request of 0 keeps the client-side title bar from taking visible space; -1 leaves the
  // width at its natural size.
  gtk_widget_set_size_request(empty_titlebar, -1, 0);
  gtk_window_set_titlebar(window, empty_titlebar);
}

// The application icon at every compiled-in size, for this window and for
// the windows the page opens; the window manager picks the size it shows.
void set_app_icons(GtkWindow* window) {
  GList* icons = nullptr;
  for (const auto png : app_icon_pngs()) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
    // The loader is closed even when the write fails; a pixbuf is kept only if both steps
    // succeeded.
    const bool written = gdk_pixbuf_loader_write(loader, png.data(), png.size(), nullptr);
    if (gdk_pixbuf_loader_close(loader, nullptr) && written) {
      // The pixbuf belongs to the loader, which is released just below, so the list takes its own
      // reference.
      if (GdkPixbuf* icon = gdk_pixbuf_loader_get_pixbuf(loader)) icons = g_list_append(icons, g_object_ref(icon));
    }
    g_object_unref(loader);
  }
  // The default list covers windows created later without their own icon, such as pages' popups.
  gtk_window_set_default_icon_list(icons);
  gtk_window_set_icon_list(window, icons);
  g_list_free_full(icons, g_object_unref);
}

// Operations that need a native window call this first and throw while the window is not realized.
void require_window(GdkWindow* window) {
  if (!window) throw WindowError("window is not realized");
}

}  // namespace

std::unique_ptr<GtkMainWindow> GtkMainWindow::create(const std::optional<WindowState>& saved) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (!widget) return nullptr;
  return std::unique_ptr<GtkMainWindow>(new GtkMainWindow(GTK_WINDOW(widget), saved));
}

GtkMainWindow::GtkMainWindow(GtkWindow* window, const std::optional<WindowState>& saved)
    : window_(window), state_(saved.value_or(WindowState{})) {
  gtk_window_set_title(window_, std::string(kProductName).c_str());
  set_app_icons(window_);
  make_frameless(window_);
  apply_background(window_);
  // Only the minimum size is constrained; the other hint fields stay zero and are ignored because
  // only GDK_HINT_MIN_SIZE is passed.
  GdkGeometry hints{};
  hints.min_width = kMinWidth;
  hints.min_height = kMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  if (saved) {
    gtk_window_set_default_size(window_, saved->width, saved->height);
    // A maximized or full-screen save holds that state's position in x and y, so the windowed
    // position is used. For example, a save that was maximized at (0,0) with prev (200,150) moves
    // to (200,150) and then maximizes, so unmaximizing returns there.
    const bool was_windowed = !saved->maximized && !saved->fullscreen;
    gtk_window_move(window_, was_windowed ? saved->x : saved->prev_x, was_windowed ? saved->y : saved->prev_y);
    if (saved->maximized) gtk_window_maximize(window_);
    if (saved->fullscreen) gtk_window_fullscreen(window_);
  } else {
    gtk_window_set_default_size(window_, kInitialWidth, kInitialHeight);
    // The initial size goes into state_ as well, so a close before any configure event still saves
    // a size.
    state_.width = kInitialWidth;
    state_.height = kInitialHeight;
  }
  // Gives this object its own reference to window_, released in the destructor.
  g_object_ref_sink(window_);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  // Destroying the window ends the GTK main loop.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
}

GtkMainWindow::~GtkMainWindow() {
  if (last_press_) gdk_event_free(last_press_);
  // Handlers carrying this are disconnected before the reference is dropped, so no signal reaches
  // a destroyed object.
  g_signal_handlers_disconnect_by_data(window_, this);
  g_object_unref(window_);
}

void GtkMainWindow::set_content(GtkWidget* view) {
  // The view covers the whole frameless window, so presses are recorded on the view rather than on
  // the window.
  g_signal_connect(view, "button-press-event", G_CALLBACK(on_press), this);
  gtk_container_add(GTK_CONTAINER(window_), view);
  gtk_widget_show(view);
}

void GtkMainWindow::show_initially() {
  if (state_.visible) gtk_window_present(window_);
}

void GtkMainWindow::bring_forward() {
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

gboolean GtkMainWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  static_cast<GtkMainWindow*>(self)->record_geometry();
  // Returning FALSE lets GTK's own handling of the event continue.
  return FALSE;
}

gboolean GtkMainWindow::on_state(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  window->gdk_state_ = event->new_window_state;
  window->state_.maximized = event->new_window_state & GDK_WINDOW_STATE_MAXIMIZED;
  window->state_.fullscreen = event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN;
  return FALSE;
}

gboolean GtkMainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  window->record_geometry();
  // std::exchange clears the callback before calling it, so it runs at most once even if
  // delete-event is emitted again; FALSE lets the default handler destroy the window.
  window->state_.visible = gtk_widget_get_visible(GTK_WIDGET(window->window_));
  if (auto callback = std::exchange(window->on_closing_, nullptr)) callback();
  return FALSE;
}

gboolean GtkMainWindow::on_press(GtkWidget*, GdkEventButton* event, gpointer self) {
  auto* window = static_cast<GtkMainWindow*>(self);
  if (window->last_press_) gdk_event_free(window->last_press_);
  // The event passed to the handler is valid only during the signal, so a copy is kept; only the
  // latest press is held.
  window->last_press_ = gdk_event_copy(reinterpret_cast<GdkEvent*>(event));
  return FALSE;
}

// Size and the windowed position are kept only while windowed, so that a
// restart restores the window underneath a maximized or full-screen one.
void GtkMainWindow::record_geometry() {
  int x = 0, y = 0, width = 0, height = 0;
  // Position is recorded in every state, while the windowed fields change only below.
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  state_.x = x;
  state_.y = y;
  if (gdk_state_ & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_ICONIFIED))
    return;
  state_.prev_x = x;
  state_.prev_y = y;
  state_.width = width;
  state_.height = height;
}

int GtkMainWindow::scale() const { return gtk_widget_get_scale_factor(GTK_WIDGET(window_)); }

bool GtkMainWindow::is_fullscreen() { return gdk_state_ & GDK_WINDOW_STATE_FULLSCREEN; }
bool GtkMainWindow::is_maximized() { return gdk_state_ & GDK_WINDOW_STATE_MAXIMIZED; }
bool GtkMainWindow::is_minimized() { return gdk_state_ & GDK_WINDOW_STATE_ICONIFIED; }

void GtkMainWindow::set_fullscreen(bool on) {
  require_window(gtk_widget_get_window(GTK_WIDGET(window_)));
  on ? gtk_window_fullscreen(window_) : gtk_window_unfullscreen(window_);
}

void GtkMainWindow::maximize() { gtk_window_maximize(window_); }
void GtkMainWindow::unmaximize() { gtk_window_unmaximize(window_); }
void GtkMainWindow::minimize() { gtk_window_iconify(window_); }

// Deferred so that a close requested by the page finishes its request first.
void GtkMainWindow::close() {
  // The extra reference keeps the window alive until the idle callback runs; g_object_unref is its
  // destroy notify.
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer window) -> gboolean {
        gtk_window_close(GTK_WINDOW(window));
        return G_SOURCE_REMOVE;
      },
      g_object_ref(window_), g_object_unref);
}

void GtkMainWindow::start_dragging() {
  // The move drag reuses the recorded press's button, root coordinates and timestamp.
  if (!last_press_) throw WindowError("no pointer press to drag from");
  const auto& press = last_press_->button;
  gtk_window_begin_move_drag(window_, static_cast<gint>(press.button), static_cast<gint>(press.x_root),
                             static_cast<gint>(press.y_root), press.time);
}

std::optional<Rect> GtkMainWindow::work_area() {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window_));
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  // The monitor showing the window is used, then the primary monitor, otherwise there is no
  // answer.
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor) return std::nullopt;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  const int s = gdk_monitor_get_scale_factor(monitor);
  // GDK reports logical pixels; multiplying by the monitor's scale gives device pixels, so a
  // 1920×1040 work area at scale 2 becomes 3840×2080.
  return Rect{area.x * s, area.y * s, area.width * s, area.height * s};
}

Rect GtkMainWindow::outer_bounds() {
  require_window(gtk_widget_get_window(GTK_WIDGET(window_)));
  int x = 0, y = 0, width = 0, height = 0;
  gtk_window_get_position(window_, &x, &y);
  gtk_window_get_size(window_, &width, &height);
  const int s = scale();
  return {x * s, y * s, width * s, height * s};
}

// Device pixels are divided back by the scale with integer division, so x = 301 at scale 2 moves
// to 150.
void GtkMainWindow::move(std::int32_t x, std::int32_t y) { gtk_window_move(window_, x / scale(), y / scale()); }

void GtkMainWindow::resize(std::int32_t width, std::int32_t height) {
  gtk_window_resize(window_, width / scale(), height / scale());
}

void run_on_main_loop_after(std::chrono::milliseconds delay, std::function<void()> task) {
  // The task is moved into a heap std::function owned by the source; returning G_SOURCE_REMOVE
  // runs it once, after which the destroy notify deletes it.
  g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(delay.count()),
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

}  // namespace lumora
