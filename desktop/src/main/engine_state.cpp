/*
 * Implements EngineState's locking and the shutdown of its children, which happens under the same
 * lock as every command.
 */
#include "engine_state.h"

#include <exception>

#include "shell_commands.h"

namespace lumora {

// The count of exceptions in flight is recorded at entry, so the destructor detects only an
// exception thrown while this holder was alive.
EngineState::Access::Access(EngineState& state, std::unique_lock<std::mutex> lock)
    : state_(state), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

EngineState::Access::~Access() {
  if (std::uncaught_exceptions() > exceptions_at_entry_) state_.unusable_ = true;
}

std::optional<EngineState::Access> EngineState::lock() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (unusable_) return std::nullopt;
  // The lock is moved into the Access, so the mutex stays held until that optional is destroyed.
  return std::optional<Access>(std::in_place, *this, std::move(lock));
}

void end_children(EngineState& state) {
  auto slots = state.lock();
  if (!slots) return;
  if (auto& engine = (*slots)->engine) {
    // The engine is killed and waited for before the installer tree is ended, and each slot is
    // cleared.
    engine->terminate_and_wait();
    engine.reset();
  }
  if (auto& installer = (*slots)->installer) {
    installer->end_tree();
    installer.reset();
  }
}

EngineState& engine_state() {
  // This is a function-local static, built on its first call.
  static EngineState state;
  return state;
}

}  // namespace lumora
