/*
 * One worker thread, started last in the constructor, takes keys off the deque under the mutex and
 * runs the handler with the lock released, so push and wait_until never wait on a running handler.
 */
#include "work_queue.h"

#include <utility>

namespace lumora {

WorkQueue::WorkQueue(Handler handle) : handle_(std::move(handle)), worker_([this] { loop(); }) {}

WorkQueue::~WorkQueue() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot test its predicate, miss the change and then sleep
    // through the notify.
    stopping_ = true;
  }
  wake_.notify_all();
  worker_.join();
}

void WorkQueue::push(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(key);
  }
  wake_.notify_one();
}

bool WorkQueue::wait_until(std::chrono::steady_clock::time_point due) {
  std::unique_lock lock(mutex_);
  // The predicate result is true when stopping ended the wait, hence the negation.
  return !wake_.wait_until(lock, due, [this] { return stopping_; });
}

void WorkQueue::loop() {
  for (;;) {
    std::string key;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      key = std::move(queue_.front());
      queue_.pop_front();
    }
    handle_(key);
  }
}

}  // namespace lumora
