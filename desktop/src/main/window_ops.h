#pragma once
// The operations the host performs on its window. The GTK window implements
// them; the full-screen and keep-on-screen logic only sees this interface.
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace lumora {

// A failed window query or operation, carrying the framework's message.
class WindowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Physical pixels.
struct Rect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

class WindowOps {
 public:
  virtual ~WindowOps() = default;

  // Queries and operations throw WindowError when they fail.
  virtual bool is_fullscreen() = 0;
  virtual bool is_maximized() = 0;
  virtual bool is_minimized() = 0;
  virtual void set_fullscreen(bool on) = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void minimize() = 0;
  virtual void close() = 0;
  virtual void start_dragging() = 0;

  // Work area of the window's monitor, else of the primary one.
  virtual std::optional<Rect> work_area() = 0;
  virtual Rect outer_bounds() = 0;
  virtual void move(std::int32_t x, std::int32_t y) = 0;
  virtual void resize(std::int32_t width, std::int32_t height) = 0;
};

// Runs a window operation whose failure the host ignores.
template <typename Op>
void ignoring_failure(Op op) {
  try {
    op();
  } catch (const WindowError&) {
  }
}

// A window query whose failure counts as a negative answer.
template <typename Query>
bool answer_or_false(Query query) {
  try {
    return query();
  } catch (const WindowError&) {
    return false;
  }
}

}  // namespace lumora
