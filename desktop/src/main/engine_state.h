#pragma once
// The shell's one shared state: the engine and installer processes and the
// python the engine was last started with, behind one mutex. A holder that
// leaves by an exception makes the state unusable for good.
#include <mutex>
#include <optional>

#include "system_process.h"

namespace lumora {

inline constexpr const char* kStateUnusable = "引擎状态不可用";

struct EngineSlots {
  std::optional<ChildProcess> engine;
  std::optional<ChildProcess> installer;
  std::optional<fs::path> engine_python;
};

class EngineState {
 public:
  // Holds the lock for its lifetime.
  class Access {
   public:
    Access(EngineState& state, std::unique_lock<std::mutex> lock);
    ~Access();
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;
    EngineSlots* operator->() { return &state_.slots_; }
    EngineSlots& operator*() { return state_.slots_; }

   private:
    EngineState& state_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // Nothing when an earlier holder failed while holding the lock.
  std::optional<Access> lock();

 private:
  std::mutex mutex_;
  bool unusable_ = false;
  EngineSlots slots_;
};

// Exit sequence on one state: kill and wait for the engine, end the
// installer's process tree. Does nothing when the state is unusable.
void end_children(EngineState& state);

}  // namespace lumora
