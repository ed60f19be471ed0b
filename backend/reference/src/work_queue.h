// One worker thread that hands queued keys to a handler in arrival order.
// Stopping (at destruction) ends any wait and drops what is still queued.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace lumora {

class WorkQueue {
 public:
  using Handler = std::function<void(const std::string& key)>;

  explicit WorkQueue(Handler handle);
  ~WorkQueue();
  WorkQueue(const WorkQueue&) = delete;
  WorkQueue& operator=(const WorkQueue&) = delete;

  void push(const std::string& key);
  // Lets the handler wait until `due`; false when the queue stopped first.
  bool wait_until(std::chrono::steady_clock::time_point due);

 private:
  void loop();

  Handler handle_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> queue_;
  bool stopping_ = false;
  std::thread worker_;  // last: starts once the rest is in place
};

}  // namespace lumora
