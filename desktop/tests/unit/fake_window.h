/*
 * FakeWindow implements WindowOps over public fields that tests set directly. Queries return the
 * field, and actions append a log line and then change the field. Any operation whose name is in
 * failing throws WindowError instead, before it is logged or applied.
 */
#pragma once
// A window that records what the host asks of it, for logic tests.
#include <set>
#include <string>
#include <vector>

#include "window_ops.h"

namespace lumora::testing {

class FakeWindow : public WindowOps {
 public:
  bool fullscreen = false;
  bool maximized = false;
  bool minimized = false;
  // The default work area is 1920x1040 at the origin; resetting it models a window with no
  // monitor.
  std::optional<Rect> area = Rect{0, 0, 1920, 1040};
  Rect bounds{100, 100, 1440, 900};
  std::set<std::string> failing;  // names of operations that throw
  std::vector<std::string> log;   // operations performed, in order

  bool is_fullscreen() override { return query("is_fullscreen", fullscreen); }
  bool is_maximized() override { return query("is_maximized", maximized); }
  bool is_minimized() override { return query("is_minimized", minimized); }
  // The logged names are fullscreen and unfullscreen, so failing must use those names rather than
  // set_fullscreen.
  void set_fullscreen(bool on) override { act(on ? "fullscreen" : "unfullscreen", [&] { fullscreen = on; }); }
  void maximize() override { act("maximize", [&] { maximized = true; }); }
  void unmaximize() override { act("unmaximize", [&] { maximized = false; }); }
  void minimize() override { act("minimize", [&] { minimized = true; }); }
  void close() override { act("close", [] {}); }
  void start_dragging() override { act("start_dragging", [] {}); }
  std::optional<Rect> work_area() override { return area; }
  // outer_bounds can be made to fail by name, while work_area never throws.
  Rect outer_bounds() override { return query("outer_bounds", bounds); }
  // The log line carries the coordinates, for example move 0,40, while failing matches on move
  // alone.
  void move(std::int32_t x, std::int32_t y) override {
    act("move " + std::to_string(x) + "," + std::to_string(y), [&] { bounds.x = x, bounds.y = y; });
  }
  void resize(std::int32_t w, std::int32_t h) override {
    act("resize " + std::to_string(w) + "x" + std::to_string(h), [&] { bounds.width = w, bounds.height = h; });
  }

 private:
  template <typename T>
  T query(const std::string& name, T value) {
    if (failing.count(name)) throw WindowError(name + " failed");
    return value;
  }
  template <typename Change>
  void act(const std::string& name, Change change) {
    // kind is the text before the first space, so failing "resize" catches resize 800x800; the
    // throw comes before both the log entry and the change.
    const std::string kind = name.substr(0, name.find(' '));
    if (failing.count(kind)) throw WindowError(kind + " failed");
    log.push_back(name);
    change();
  }
};

}  // namespace lumora::testing
