/*
 * Tests keep_on_screen, which reads the window state, work area and outer bounds. A window that is
 * maximized, fullscreen or minimized, or whose geometry is unknown, is left alone. A window of
 * normal size is moved inside the area. One that reaches 90 % of either area dimension is resized
 * to 80 %, centred, then maximized.
 */
#include "keep_on_screen.h"

#include <gtest/gtest.h>

#include "fake_window.h"

namespace lumora {
namespace {

using testing::FakeWindow;
using Log = std::vector<std::string>;

// expected is the exact log FakeWindow should record; empty means no change.
struct Case {
  const char* what;
  Rect window;
  Rect area;
  Log expected;
};

TEST(KeepOnScreen, PlacesWindowsInsideTheWorkArea) {
  const Rect area{0, 0, 1920, 1040};
  // Off the bottom right, the window is clamped to 1920-1200=720 and 1040-800=240. Too wide gives
  // 80 % of 1920x1040 = 1536x832, centred at (1920-1536)/2=192 and (1040-832)/2=104. For odd
  // sizes, 800.8 truncates to 800, and (1001-800)/2 truncates to 100.
  const Case cases[] = {
      {"fully visible", {100, 100, 1440, 900}, area, {}},
      {"exactly fills the area", {0, 0, 1920, 1040}, area, {}},
      {"off the left edge", {-200, 50, 1200, 800}, area, {"move 0,50"}},
      {"off the bottom right", {1000, 500, 1200, 800}, area, {"move 720,240"}},
      {"on a lost second monitor", {2500, 100, 1200, 800}, area, {"move 720,100"}},
      {"area with an offset", {0, 0, 800, 600}, {1920, 24, 1280, 1000}, {"move 1920,24"}},
      // 90 % of 1920 is 1728 and of 1040 is 936: reaching either is too large.
      {"too wide", {-10, 0, 1728, 700}, area, {"resize 1536x832", "move 192,104", "maximize"}},
      {"too tall", {0, -10, 1000, 936}, area, {"resize 1536x832", "move 192,104", "maximize"}},
      {"just under 90 %", {-10, 0, 1727, 935}, area, {"move 0,0"}},
      {"odd sizes truncate", {-5, 0, 1001, 1001}, {0, 0, 1001, 1001}, {"resize 800x800", "move 100,100", "maximize"}},
      {"negative area origin", {-3000, 0, 900, 600}, {-1280, 0, 1280, 1024}, {"move -1280,0"}},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    window.bounds = c.window;
    window.area = c.area;
    keep_on_screen(window);
    EXPECT_EQ(window.log, c.expected) << c.what;
  }
}

// Each case starts far outside every area and expects an empty log, so any move would fail the
// test.
TEST(KeepOnScreen, LeavesSpecialStatesAndUnknownGeometryAlone) {
  const Rect outside{-5000, -5000, 800, 600};
  const std::pair<const char*, void (*)(FakeWindow&)> cases[] = {
      {"maximized", [](FakeWindow& w) { w.maximized = true; }},
      {"full screen", [](FakeWindow& w) { w.fullscreen = true; }},
      {"minimized", [](FakeWindow& w) { w.minimized = true; }},
      {"no monitor", [](FakeWindow& w) { w.area.reset(); }},
      {"position unreadable", [](FakeWindow& w) { w.failing.insert("outer_bounds"); }},
  };
  for (const auto& [what, setup] : cases) {
    FakeWindow window;
    window.bounds = outside;
    setup(window);
    keep_on_screen(window);
    EXPECT_TRUE(window.log.empty()) << what;
  }
}

// With every state query failing, the window counts as normal. At 1900 wide it reaches 1728, so
// the 80 % path runs: the failed resize is skipped, but the move to 192,104 and the maximize still
// happen.
TEST(KeepOnScreen, FailedQueriesCountAsNoAndFailedStepsAreSkipped) {
  FakeWindow window;
  window.bounds = {-10, 0, 1900, 1000};
  window.failing = {"is_maximized", "is_fullscreen", "is_minimized", "resize"};
  keep_on_screen(window);
  EXPECT_EQ(window.log, (Log{"move 192,104", "maximize"}));
}

}  // namespace
}  // namespace lumora
