/*
 * Tests CommandTable::dispatch against a FakeWindow. plugin:window operations run only when the
 * label is main, names that are unknown or forbidden are rejected without touching the window, and
 * the set_fullscreen argument is parsed. The table shares the window with a FullscreenControl,
 * whose scheduler throws away delayed tasks.
 */
#include "command_table.h"

#include <gtest/gtest.h>

#include "fake_window.h"

namespace lumora {
namespace {

using testing::FakeWindow;

// args defaults to an empty JSON object, so a call without a label still carries an object.
CommandRequest call(std::string name, nlohmann::json args = nlohmann::json::object()) {
  CommandRequest request;
  request.name = std::move(name);
  request.args = std::move(args);
  return request;
}

class CommandTableTest : public ::testing::Test {
 protected:
  FakeWindow window;
  // The scheduler ignores every task, so delayed fullscreen follow-ups never run in these tests.
  FullscreenControl fullscreen{window, [](auto, auto) {}};
  CommandTable table{window, fullscreen};
};

TEST_F(CommandTableTest, RunsWindowOperationsOnTheMainWindowOnly) {
  const nlohmann::json main{{"label", "main"}};
  EXPECT_TRUE(table.dispatch(call("plugin:window|minimize", main)).ok);
  EXPECT_TRUE(table.dispatch(call("plugin:window|toggle_maximize", main)).ok);
  // toggle_maximize maximizes the window here and unmaximizes it on the next call, which the log
  // confirms as maximize then unmaximize.
  EXPECT_EQ(table.dispatch(call("plugin:window|is_maximized", main)).value, true);
  EXPECT_TRUE(table.dispatch(call("plugin:window|toggle_maximize", main)).ok);
  EXPECT_TRUE(table.dispatch(call("plugin:window|start_dragging", main)).ok);
  EXPECT_TRUE(table.dispatch(call("plugin:window|close", main)).ok);
  // Queries are never logged by FakeWindow, so the log holds only the five actions.
  EXPECT_EQ(table.dispatch(call("plugin:window|is_fullscreen", main)).value, false);
  EXPECT_EQ(window.log, (std::vector<std::string>{"minimize", "maximize", "unmaximize", "start_dragging", "close"}));
}

TEST_F(CommandTableTest, RejectsWhatThePageMayNotCall) {
  // Names match exactly and with case: the plugin form of set_fullscreen is refused even though
  // set_fullscreen itself is allowed.
  const char* names[] = {"plugin:window|set_fullscreen", "plugin:window|set_size", "plugin:window|destroy",
                         "delete_everything", "", "SET_FULLSCREEN"};
  for (const char* name : names) {
    EXPECT_FALSE(table.dispatch(call(name, {{"label", "main"}})).ok) << name;
  }
  // A wrong label and a missing label are both refused, and the empty log shows that nothing
  // reached the window.
  EXPECT_FALSE(table.dispatch(call("plugin:window|minimize", {{"label", "other"}})).ok);
  EXPECT_FALSE(table.dispatch(call("plugin:window|minimize")).ok);
  EXPECT_TRUE(window.log.empty());
}

TEST_F(CommandTableTest, ReadsTheFullscreenArgument) {
  // Starting windowed, an explicit true gives true, a null on gives false, and a missing on then
  // gives true, as the toggle would; a string is refused.
  EXPECT_EQ(table.dispatch(call("set_fullscreen", {{"on", true}})).value, true);
  EXPECT_EQ(table.dispatch(call("set_fullscreen", {{"on", nullptr}})).value, false);
  EXPECT_EQ(table.dispatch(call("set_fullscreen")).value, true);
  EXPECT_FALSE(table.dispatch(call("set_fullscreen", {{"on", "yes"}})).ok);
}

}  // namespace
}  // namespace lumora
