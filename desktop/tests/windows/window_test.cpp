/*
 * Exercises the Windows main window in a way that tolerates slow window placement under wine. Each
 * test builds a ShownWindow, which creates the window, shows it and pumps messages. The test then
 * drives the window and polls its bounds or state with wait_until, because placement can land
 * later than the call that asked for it. Its destructor destroys the window and pumps again, so
 * teardown messages are handled before the next test starts.
 */
#include "window_win.h"

#include <gtest/gtest.h>

#include "fullscreen.h"
#include "keep_on_screen.h"
#include "win_test_support.h"

namespace lumora {
namespace {

using testing::wait_until;

// Exact match on all four fields, so a window that is still one pixel off keeps wait_until
// polling.
bool same_bounds(const Rect& a, const Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// Formats a rectangle for failure messages; for example, {130, 70, 1100, 720} gives "130,70
// 1100x720".
std::string describe(const Rect& r) {
  return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height);
}

Rect monitor_bounds(HWND window) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  // Takes the full monitor rectangle (rcMonitor, not the work area) and turns its edges into
  // origin and size; a window on no monitor falls back to the primary one.
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &info);
  return {info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right - info.rcMonitor.left,
          info.rcMonitor.bottom - info.rcMonitor.top};
}

// Under wine a window manager may drop a maximize request that reaches it
// before the window is mapped: ask again until it holds.
bool maximize_and_wait(Win32MainWindow& window) {
  return wait_until([&] {
    // maximize is only asked again while the state does not hold; this gives up after wait_until's
    // 60-second default.
    if (!window.is_maximized()) window.maximize();
    return window.is_maximized();
  });
}

struct ShownWindow {
  std::unique_ptr<Win32MainWindow> window;
  // When create returns null, show_initially is skipped and the empty pointer is left for the test
  // to check.
  explicit ShownWindow(const std::optional<WindowState>& saved) : window(Win32MainWindow::create(saved)) {
    if (window) window->show_initially();
    // Handles the messages produced by showing before the test inspects the window.
    testing::pump_messages();
  }
  ~ShownWindow() {
    // Destroys the window first, then pumps so the messages its destruction leaves are dispatched.
    window.reset();
    testing::pump_messages();
  }
};

TEST(WindowsWindow, FirstStartIsAFramelessLumoraWindowOfTheDefaultSize) {
  ShownWindow shown(std::nullopt);
  ASSERT_TRUE(shown.window);
  HWND handle = shown.window->handle();
  wchar_t title[64] = L"";
  GetWindowTextW(handle, title, 64);
  EXPECT_EQ(std::wstring(title), L"Lumora");
  // Masking with WS_CAPTION checks that neither the border bit nor the title-bar bit is set.
  EXPECT_EQ(GetWindowLongW(handle, GWL_STYLE) & WS_CAPTION, 0);
  const Rect bounds = shown.window->outer_bounds();
  EXPECT_EQ(bounds.width, 1440);
  EXPECT_EQ(bounds.height, 900);
  RECT client;
  GetClientRect(handle, &client);
  EXPECT_EQ(client.right, 1440) << "the client area fills the window: no frame";
  EXPECT_EQ(client.bottom, 900);

  LOGBRUSH brush{};
  // Reads the class background brush back as a LOGBRUSH to compare its solid color.
  GetObjectW(reinterpret_cast<HBRUSH>(GetClassLongPtrW(handle, GCLP_HBRBACKGROUND)), sizeof(brush), &brush);
  EXPECT_EQ(brush.lbColor, RGB(0xF6, 0xF4, 0xEF));
  MINMAXINFO limits{};
  // Sending WM_GETMINMAXINFO directly has the window fill in its minimum tracking size without any
  // resize.
  SendMessageW(handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
  EXPECT_EQ(limits.ptMinTrackSize.x, 960);
  EXPECT_EQ(limits.ptMinTrackSize.y, 640);
}

TEST(WindowsWindow, StateWrittenOnCloseRestoresTheWindowAndItsWindowedSize) {
  const auto file = testing::fresh_folder(L"window-state") / ".window-state.json";
  {
    ShownWindow shown(std::nullopt);
    // State is saved in the closing callback, while the window still exists and is maximized.
    shown.window->on_closing([&] { ASSERT_TRUE(save_window_state(file, "main", shown.window->state())); });
    shown.window->move(130, 70);
    shown.window->resize(1100, 720);
    ASSERT_TRUE(maximize_and_wait(*shown.window));
    shown.window->close();
    // Waits until the handle no longer names a window.
    ASSERT_TRUE(wait_until([&] { return !IsWindow(shown.window->handle()); }));
  }
  const auto saved = load_window_state(file, "main");
  ASSERT_TRUE(saved);
  EXPECT_TRUE(saved->maximized);
  // The saved size and previous position are the windowed 1100x720 at 130,70 set before
  // maximizing, not the maximized bounds.
  EXPECT_EQ(saved->width, 1100);
  EXPECT_EQ(saved->height, 720);
  EXPECT_EQ(saved->prev_x, 130);
  EXPECT_EQ(saved->prev_y, 70);

  ShownWindow restored(saved);
  ASSERT_TRUE(wait_until([&] { return restored.window->is_maximized(); }));
  // Unmaximizing must return exactly to the saved windowed bounds.
  restored.window->unmaximize();
  EXPECT_TRUE(wait_until([&] { return same_bounds(restored.window->outer_bounds(), {130, 70, 1100, 720}); }))
      << describe(restored.window->outer_bounds());
}

TEST(WindowsWindow, FullScreenCoversTheMonitorAndReturnsToTheMaximizedWindow) {
  ShownWindow shown(std::nullopt);
  // FullscreenControl schedules its delayed steps through the window's run_after.
  FullscreenControl control(*shown.window, [&](std::chrono::milliseconds delay, std::function<void()> task) {
    shown.window->run_after(delay, std::move(task));
  });
  ASSERT_TRUE(maximize_and_wait(*shown.window));

  ASSERT_TRUE(control.set_fullscreen(true).ok);
  EXPECT_TRUE(shown.window->is_fullscreen());
  // The X server behind wine places the window at its own pace.
  EXPECT_TRUE(wait_until([&] { return same_bounds(shown.window->outer_bounds(), monitor_bounds(shown.window->handle())); }));
  EXPECT_TRUE(shown.window->state().fullscreen);

  ASSERT_TRUE(control.set_fullscreen(false).ok);
  EXPECT_FALSE(shown.window->is_fullscreen());
  // Leaving full screen should bring back the maximized state it was entered from.
  EXPECT_TRUE(wait_until([&] { return shown.window->is_maximized(); }));
}

TEST(WindowsWindow, WindowLeftOffScreenIsPulledIntoTheWorkArea) {
  // A saved 1000x700 window placed at negative coordinates.
  ShownWindow shown(WindowState{1000, 700, -600, -400, -600, -400, false, true, false, false});
  const auto area = shown.window->work_area();
  ASSERT_TRUE(area);
  keep_on_screen(*shown.window);
  // Polls on x alone, then checks every field: the window should sit at the work area's top-left
  // corner with its size unchanged.
  ASSERT_TRUE(wait_until([&] { return shown.window->outer_bounds().x == area->x; }));
  EXPECT_TRUE(same_bounds(shown.window->outer_bounds(), {area->x, area->y, 1000, 700}));
}

}  // namespace
}  // namespace lumora
