/*
 * Tests FullscreenControl::set_fullscreen on a FakeWindow, with Later capturing delayed tasks so
 * they can be run by hand. The cases cover toggling when no target is given, and remembering and
 * restoring a maximized state. They also cover a delayed pass that pulls a normal window back on
 * screen after leaving fullscreen, and error text taken from failures.
 */
#include "fullscreen.h"

#include <gtest/gtest.h>

#include "fake_window.h"

namespace lumora {
namespace {

using testing::FakeWindow;
using Log = std::vector<std::string>;

// Keeps delayed tasks so a test can run them as the event loop would.
struct Later {
  // Each task keeps its delay, in the order scheduled, so a test can check the timing and then
  // call the task itself.
  std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> tasks;
  DelayedTask schedule() {
    // The lambda captures this, so a Later must outlive the control that uses its scheduler.
    return [this](std::chrono::milliseconds delay, std::function<void()> task) {
      tasks.emplace_back(delay, std::move(task));
    };
  }
};

TEST(Fullscreen, TogglesWhenNoTargetIsGiven) {
  FakeWindow window;
  Later later;
  FullscreenControl control(window, later.schedule());
  EXPECT_EQ(control.set_fullscreen(std::nullopt).value, true);
  EXPECT_EQ(control.set_fullscreen(std::nullopt).value, false);
  EXPECT_EQ(window.log, (Log{"fullscreen", "unfullscreen"}));
}

TEST(Fullscreen, LeavingReturnsToMaximizedWindow) {
  FakeWindow window;
  window.maximized = true;
  Later later;
  FullscreenControl control(window, later.schedule());
  EXPECT_TRUE(control.set_fullscreen(true).ok);
  EXPECT_TRUE(control.set_fullscreen(false).ok);
  // Entering from maximized unmaximizes first; leaving maximizes again and schedules nothing.
  EXPECT_EQ(window.log, (Log{"unmaximize", "fullscreen", "unfullscreen", "maximize"}));
  EXPECT_TRUE(later.tasks.empty());

  // The flag was consumed: a second exit does not maximize again.
  window.log.clear();
  window.maximized = false;
  control.set_fullscreen(false);
  EXPECT_EQ(window.log, (Log{"unfullscreen"}));
}

TEST(Fullscreen, LeavingANormalWindowPullsItOnScreenLater) {
  FakeWindow window;
  Later later;
  FullscreenControl control(window, later.schedule());
  control.set_fullscreen(true);
  // Left at x=-300 with width 1200 in a 1920x1040 area, the window is small enough to be moved
  // only, so x clamps to 0 and y stays at 40.
  window.bounds = {-300, 40, 1200, 800};
  control.set_fullscreen(false);
  ASSERT_EQ(later.tasks.size(), 1u);
  // The pull on screen runs 350 ms after leaving, not at once, as the log before the task runs
  // shows.
  EXPECT_EQ(later.tasks[0].first, std::chrono::milliseconds(350));
  EXPECT_EQ(window.log, (Log{"fullscreen", "unfullscreen"}));
  later.tasks[0].second();
  EXPECT_EQ(window.log.back(), "move 0,40");
}

// A window already in fullscreen still gets set_fullscreen(true), so the request is applied rather
// than skipped.
TEST(Fullscreen, SameStateIsAppliedAgain) {
  FakeWindow window;
  window.fullscreen = true;
  Later later;
  FullscreenControl control(window, later.schedule());
  EXPECT_EQ(control.set_fullscreen(true).value, true);
  EXPECT_EQ(window.log, (Log{"fullscreen"}));
}

TEST(Fullscreen, FailsWithTheFrameworkText) {
  // Without a target, the control must read the current state first, so a failing query and a
  // failing action both surface with the window's own message.
  const std::pair<const char*, const char*> cases[] = {
      {"is_fullscreen", "is_fullscreen failed"},
      {"fullscreen", "fullscreen failed"},
  };
  for (const auto& [failing, message] : cases) {
    FakeWindow window;
    window.failing.insert(failing);
    Later later;
    FullscreenControl control(window, later.schedule());
    const CommandResult result = control.set_fullscreen(std::nullopt);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, message);
  }
}

// An unreadable maximized state counts as windowed, so unmaximize is never tried, nothing is
// restored, and the on-screen pass is scheduled as for a normal window.
TEST(Fullscreen, UnreadableMaximizedStateCountsAsWindowed) {
  FakeWindow window;
  window.failing = {"is_maximized", "unmaximize"};
  Later later;
  FullscreenControl control(window, later.schedule());
  EXPECT_TRUE(control.set_fullscreen(true).ok);
  EXPECT_TRUE(control.set_fullscreen(false).ok);
  EXPECT_EQ(window.log, (Log{"fullscreen", "unfullscreen"}));
  EXPECT_EQ(later.tasks.size(), 1u);
}

}  // namespace
}  // namespace lumora
