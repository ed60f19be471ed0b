#pragma once
// At most one host per user: the first holds a lock and listens on a socket in
// the user's runtime folder; a later start connects, asks it to bring its
// window forward, and exits.
#include <functional>
#include <memory>

namespace lumora {

class SingleInstance {
 public:
  // Null when another instance runs (it has been asked to show itself).
  // `on_activate` runs on the main loop for each later start.
  static std::unique_ptr<SingleInstance> acquire(std::function<void()> on_activate);
  ~SingleInstance();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  struct Impl;
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora
