/*
 * Checks that window geometry saved into a JSON file under a window's name reads back unchanged,
 * that unreadable or invalid files load as no state and are replaced by the next save, and that
 * saving one name keeps the entries of other names. Each test gets its own folder in the temporary
 * directory, which SetUp clears first and TearDown removes. The state file sits one folder further
 * down, so write creates the parent folders before writing the text.
 */
#include "window_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

namespace lumora {
namespace {

namespace fs = std::filesystem;

class WindowStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test name keeps each test's folder apart, and removing the folder first drops whatever
    // an earlier run left there.
    dir = fs::temp_directory_path() / ("lumora-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    file = dir / "app.lumora.desktop" / kWindowStateFile;
  }
  void TearDown() override { fs::remove_all(dir); }
  void write(const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  nlohmann::json read() {
    std::ifstream in(file);
    return nlohmann::json::parse(in);
  }
  fs::path dir;
  fs::path file;
};

TEST_F(WindowStateTest, RoundTripsEveryKey) {
  // Fields follow the key order checked below, so width is 1200, x is -20 and prev_y is 40; the
  // negative x checks that a position left of the screen survives the round trip.
  WindowState state{1200, 800, -20, 30, 10, 40, true, true, false, false};
  ASSERT_TRUE(save_window_state(file, "main", state));
  const auto loaded = load_window_state(file, "main");
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->width, 1200);
  EXPECT_EQ(loaded->x, -20);
  EXPECT_EQ(loaded->prev_y, 40);
  EXPECT_TRUE(loaded->maximized);
  // Reads the raw JSON to check that every field is written under the window's name, not just the
  // four asserted above.
  const auto keys = read()["main"];
  for (const char* key : {"width", "height", "x", "y", "prev_x", "prev_y", "maximized", "visible", "decorated",
                          "fullscreen"})
    EXPECT_TRUE(keys.contains(key)) << key;
}

TEST_F(WindowStateTest, UnusableFilesMeanDefaultsAndAreReplacedOnSave) {
  // Each text fails differently: bad syntax, empty, a wrong top-level type, an entry that is not
  // an object, a width that is not a number, a zero width, and no entry for this name.
  const char* contents[] = {
      "{ not json",
      "",
      "[1, 2, 3]",
      R"({"main": "wide"})",
      R"({"main": {"width": "big", "height": 900, "x": 0, "y": 0}})",
      R"({"main": {"width": 0, "height": 900, "x": 0, "y": 0}})",
      R"({"other": {"width": 800, "height": 600, "x": 0, "y": 0}})",
  };
  for (const char* text : contents) {
    write(text);
    EXPECT_EQ(load_window_state(file, "main"), std::nullopt) << text;
  }
  // Saving over a broken file must succeed and replace it, not fail on the parse.
  write("{ not json");
  ASSERT_TRUE(save_window_state(file, "main", WindowState{1440, 900}));
  EXPECT_EQ(load_window_state(file, "main")->width, 1440);
}

TEST_F(WindowStateTest, MissingFileMeansDefaults) {
  EXPECT_EQ(load_window_state(file, "main"), std::nullopt);
}

TEST_F(WindowStateTest, KeepsOtherWindowsEntries) {
  write(R"({"other": {"width": 800, "height": 600, "x": 1, "y": 2}})");
  ASSERT_TRUE(save_window_state(file, "main", WindowState{1440, 900}));
  EXPECT_EQ(load_window_state(file, "other")->width, 800);
}

}  // namespace
}  // namespace lumora
