#pragma once
// At most one host per user: the first holds a lock and listens on a socket in
// the user's runtime folder; a later start connects, asks it to bring its
// window forward, and exits.
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumora {

class SingleInstance;

// What a start found: it is the one instance, it handed over to the running
// one (neither field set), or it cannot tell because the lock is unusable.
struct InstanceClaim {
  std::unique_ptr<SingleInstance> instance;
  std::optional<std::string> error;
};

class SingleInstance {
 public:
  // `on_activate` runs on the main loop for each later start.
  static InstanceClaim acquire(std::function<void()> on_activate);
  ~SingleInstance();

  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

 private:
  struct Impl;
  explicit SingleInstance(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace lumora
