#include "window_win.h"

#include <dwmapi.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <utility>

#include "app_identity.h"
#include "wide_text.h"

namespace lumora {
namespace {

constexpr wchar_t kWindowClass[] = L"app.lumora.desktop.main";
// Thickness of the invisible resize edges and of the strip that moves the window.
constexpr int kResizeEdge = 6;
constexpr int kDragStrip = 32;

COLORREF background_colour() { return RGB(kBackgroundRgb[0], kBackgroundRgb[1], kBackgroundRgb[2]); }

bool register_window_class(HINSTANCE instance) {
  static const bool registered = [instance] {
    WNDCLASSEXW cls{};
    cls.cbSize = sizeof(cls);
    cls.style = CS_HREDRAW | CS_VREDRAW;
    cls.lpfnWndProc = DefWindowProcW;  // replaced per window once its object exists
    cls.hInstance = instance;
    cls.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    cls.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.hbrBackground = CreateSolidBrush(background_colour());
    cls.lpszClassName = kWindowClass;
    return RegisterClassExW(&cls) != 0;
  }();
  return registered;
}

Rect to_rect(const RECT& r) { return {r.left, r.top, r.right - r.left, r.bottom - r.top}; }

MONITORINFO monitor_of(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  return info;
}

}  // namespace

std::unique_ptr<Win32MainWindow> Win32MainWindow::create(const std::optional<WindowState>& saved) {
  std::unique_ptr<Win32MainWindow> window(new Win32MainWindow(saved));
  if (!window->window_) return nullptr;
  return window;
}

Win32MainWindow::Win32MainWindow(const std::optional<WindowState>& saved) : state_(saved.value_or(WindowState{})) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!register_window_class(instance)) return;
  // A popup with a sizing frame: no title bar, yet Windows resizes, snaps and
  // maximizes it. WM_NCCALCSIZE gives the frame's space to the client area.
  const DWORD style = WS_POPUP | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_SYSMENU | WS_CLIPCHILDREN;
  int x = 0, y = 0, width = 0, height = 0;
  if (saved) {
    start_maximized_ = saved->maximized;
    start_fullscreen_ = saved->fullscreen;
    const bool was_windowed = !saved->maximized && !saved->fullscreen;
    x = was_windowed ? saved->x : saved->prev_x;
    y = was_windowed ? saved->y : saved->prev_y;
    width = saved->width;
    height = saved->height;
  }
  window_ = CreateWindowExW(WS_EX_APPWINDOW, kWindowClass, to_wide(kProductName).c_str(), style, x, y,
                            std::max(width, 1), std::max(height, 1), nullptr, nullptr, instance, nullptr);
  if (!window_) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrW(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(window_proc));
  // Let the frame change take effect now that this object handles WM_NCCALCSIZE.
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
  if (!saved) {
    // First start: the default size, centred in the primary monitor's work area.
    const RECT area = monitor_of(window_).rcWork;
    width = scaled(kInitialWidth);
    height = scaled(kInitialHeight);
    x = area.left + (area.right - area.left - width) / 2;
    y = area.top + (area.bottom - area.top - height) / 2;
    SetWindowPos(window_, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  }
  frameless_with_shadow();
  record_geometry();
}

void Win32MainWindow::frameless_with_shadow() {
  if (!window_) return;
  // A one-pixel frame margin lets the compositor draw its shadow; the client
  // area still covers the whole window (WM_NCCALCSIZE).
  const MARGINS shadow{1, 1, 1, 1};
  DwmExtendFrameIntoClientArea(window_, &shadow);
  SetWindowPos(window_, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The web view covers the client area; while windowed it leaves the resize
// edges to the window, so they stay usable.
RECT Win32MainWindow::content_bounds() const {
  RECT client{};
  if (window_) GetClientRect(window_, &client);
  if (fullscreen_ || (window_ && IsZoomed(window_))) return client;
  InflateRect(&client, -kResizeEdge, -kResizeEdge);
  return client;
}

Win32MainWindow::~Win32MainWindow() {
  if (!window_) return;
  SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
  DestroyWindow(window_);
}

void Win32MainWindow::show_initially() {
  if (!state_.visible) return;
  ShowWindow(window_, SW_SHOWNORMAL);
  // Maximized once shown, so that the restored bounds are the saved ones.
  if (start_maximized_) ShowWindow(window_, SW_MAXIMIZE);
  if (start_fullscreen_) set_fullscreen(true);
  UpdateWindow(window_);
}

void Win32MainWindow::bring_forward() {
  if (IsIconic(window_)) ShowWindow(window_, SW_RESTORE);
  ShowWindow(window_, SW_SHOW);
  SetForegroundWindow(window_);
}

void Win32MainWindow::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  const UINT_PTR id = next_timer_++;
  timers_.emplace(id, std::move(task));
  SetTimer(window_, id, static_cast<UINT>(delay.count()), nullptr);
}

LRESULT CALLBACK Win32MainWindow::window_proc(HWND window, UINT message, WPARAM w, LPARAM l) {
  auto* self = reinterpret_cast<Win32MainWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, w, l);
  return self->handle_message(message, w, l);
}

LRESULT Win32MainWindow::handle_message(UINT message, WPARAM w, LPARAM l) {
  switch (message) {
    case WM_NCCALCSIZE:
      if (w && IsZoomed(window_)) {
        // A maximized window reaches past the monitor by its frame: keep the client on the work area.
        auto* params = reinterpret_cast<NCCALCSIZE_PARAMS*>(l);
        params->rgrc[0] = monitor_of(window_).rcWork;
      }
      return 0;
    case WM_NCHITTEST:
      return hit_test(l);
    case WM_GETMINMAXINFO: {
      auto* limits = reinterpret_cast<MINMAXINFO*>(l);
      limits->ptMinTrackSize = {scaled(kMinWidth), scaled(kMinHeight)};
      return 0;
    }
    case WM_WINDOWPOSCHANGED:
      record_geometry();
      break;
    case WM_SIZE:
      if (on_resized_) on_resized_();
      break;
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(l);
      SetWindowPos(window_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                   suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
      if (on_resized_) on_resized_();
      return 0;
    }
    case WM_SETFOCUS:
      if (on_focused_) on_focused_();
      return 0;
    case WM_PAINT:
      paint();
      return 0;
    case WM_KEYDOWN:
      if (w == VK_F11 && on_fullscreen_key_) on_fullscreen_key_();
      return 0;
    case WM_TIMER: {
      const auto it = timers_.find(w);
      if (it == timers_.end()) break;
      KillTimer(window_, w);
      auto task = std::move(it->second);
      timers_.erase(it);
      task();
      return 0;
    }
    case WM_CLOSE:
      record_geometry();
      state_.visible = IsWindowVisible(window_);
      if (auto callback = std::exchange(on_closing_, nullptr)) callback();
      DestroyWindow(window_);
      return 0;
    case WM_DESTROY:
      window_ = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(window_, message, w, l);
}

// Resize edges around the border, a strip along the top that moves the
// window, client area elsewhere. Full-screen and maximized windows have no edges.
LRESULT Win32MainWindow::hit_test(LPARAM l) const {
  RECT r;
  GetWindowRect(window_, &r);
  const POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  if (fullscreen_) return HTCLIENT;
  if (!IsZoomed(window_)) {
    const bool left = p.x < r.left + kResizeEdge, right = p.x >= r.right - kResizeEdge;
    const bool top = p.y < r.top + kResizeEdge, bottom = p.y >= r.bottom - kResizeEdge;
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  return p.y < r.top + scaled(kDragStrip) ? HTCAPTION : HTCLIENT;
}

void Win32MainWindow::paint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window_, &ps);
  RECT client;
  GetClientRect(window_, &client);
  HBRUSH brush = CreateSolidBrush(background_colour());
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  EndPaint(window_, &ps);
}

// Size and the windowed position are kept only while windowed, so that a
// restart restores the window underneath a maximized or full-screen one.
void Win32MainWindow::record_geometry() {
  if (!window_) return;
  RECT r;
  GetWindowRect(window_, &r);
  state_.x = r.left;
  state_.y = r.top;
  state_.maximized = IsZoomed(window_);
  state_.fullscreen = fullscreen_;
  if (state_.maximized || fullscreen_ || IsIconic(window_)) return;
  state_.prev_x = r.left;
  state_.prev_y = r.top;
  state_.width = r.right - r.left;
  state_.height = r.bottom - r.top;
}

void Win32MainWindow::require_window() const {
  if (!window_ || !IsWindow(window_)) throw WindowError("the window is gone");
}

int Win32MainWindow::scaled(int pixels) const {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return MulDiv(pixels, dpi > 0 ? dpi : 96, 96);
}

bool Win32MainWindow::is_fullscreen() {
  require_window();
  return fullscreen_;
}

bool Win32MainWindow::is_maximized() {
  require_window();
  return IsZoomed(window_);
}

bool Win32MainWindow::is_minimized() {
  require_window();
  return IsIconic(window_);
}

// Full screen covers the whole monitor (task bar included); leaving it
// returns to the windowed bounds it came from.
void Win32MainWindow::set_fullscreen(bool on) {
  require_window();
  if (on == fullscreen_) return;
  if (on) {
    GetWindowRect(window_, &windowed_bounds_);
    fullscreen_ = true;
    const RECT m = monitor_of(window_).rcMonitor;
    SetWindowPos(window_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top, SWP_FRAMECHANGED);
  } else {
    fullscreen_ = false;
    const RECT& b = windowed_bounds_;
    SetWindowPos(window_, nullptr, b.left, b.top, b.right - b.left, b.bottom - b.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
  }
  record_geometry();
}

void Win32MainWindow::maximize() {
  require_window();
  ShowWindow(window_, SW_MAXIMIZE);
}

void Win32MainWindow::unmaximize() {
  require_window();
  if (IsZoomed(window_)) ShowWindow(window_, SW_RESTORE);
}

void Win32MainWindow::minimize() {
  require_window();
  ShowWindow(window_, SW_MINIMIZE);
}

// Posted so that a close requested by the page finishes its request first.
void Win32MainWindow::close() {
  require_window();
  PostMessageW(window_, WM_CLOSE, 0, 0);
}

void Win32MainWindow::start_dragging() {
  require_window();
  ReleaseCapture();
  SendMessageW(window_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

std::optional<Rect> Win32MainWindow::work_area() {
  if (!window_) return std::nullopt;
  HMONITOR monitor = MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return std::nullopt;
  return to_rect(info.rcWork);
}

Rect Win32MainWindow::outer_bounds() {
  require_window();
  RECT r;
  if (!GetWindowRect(window_, &r)) throw WindowError(system_error_text(GetLastError()));
  return to_rect(r);
}

void Win32MainWindow::move(std::int32_t x, std::int32_t y) {
  require_window();
  SetWindowPos(window_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Win32MainWindow::resize(std::int32_t width, std::int32_t height) {
  require_window();
  SetWindowPos(window_, nullptr, 0, 0, std::max(width, scaled(kMinWidth)), std::max(height, scaled(kMinHeight)),
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace lumora
