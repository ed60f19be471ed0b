// Where connections wait between requests without holding a thread. One
// epoll thread reads each waiting connection's next request head; a complete
// head goes to a fixed pool of workers, which answer it and bring the
// connection back. Slow and idle clients therefore cost a socket, never a
// worker, and are closed when they exceed their time limits.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <unordered_map>
#include <vector>

#include "http_connection.h"

namespace lumora {

class RequestAnswerer {
 public:
  virtual ~RequestAnswerer() = default;
  // Answers the request whose head `connection` holds; false closes it.
  virtual bool answer(Connection& connection) = 0;
};

class ConnectionHub {
 public:
  explicit ConnectionHub(ConnectionLimits limits = {});
  ~ConnectionHub();
  ConnectionHub(const ConnectionHub&) = delete;
  ConnectionHub& operator=(const ConnectionHub&) = delete;

  // Takes an accepted socket whose requests `answerer` answers.
  void admit(int fd, RequestAnswerer& answerer);
  const ConnectionLimits& limits() const { return limits_; }

 private:
  struct Waiting {
    std::unique_ptr<Connection> connection;
    RequestAnswerer* answerer = nullptr;
    SteadyClock::time_point since;
    bool started = false;  // a byte of the next request has arrived
  };
  struct Ready {
    std::unique_ptr<Connection> connection;
    RequestAnswerer* answerer = nullptr;
  };

  // `epoll_op` adds a new socket to the watch list or re-arms a known one.
  void wait_for_head(Waiting waiting, int epoll_op);
  // Makes room by closing the connection that has waited longest for a
  // request, among all or among those from `address`; false when none waits.
  bool evict_longest_waiting(std::vector<std::unique_ptr<Connection>>& evicted,
                             const std::string* address = nullptr);
  // Counts a connection as closed; the caller holds the mutex.
  void forget(const Connection& connection);
  void close(std::unique_ptr<Connection> connection);
  void watch();
  void on_readable(uint64_t id);
  void close_expired(SteadyClock::time_point now);
  void work();
  bool answer_buffered(Ready& ready);

  const ConnectionLimits limits_;
  const int epoll_fd_;
  const int wake_fd_;
  std::mutex mutex_;
  std::condition_variable ready_signal_;
  std::unordered_map<uint64_t, Waiting> waiting_;
  std::deque<Ready> ready_;
  uint64_t next_id_ = 1;
  size_t open_ = 0;  // waiting, ready and being answered
  std::unordered_map<std::string, size_t> open_by_address_;
  bool stopping_ = false;
  std::thread watcher_;
  std::vector<std::thread> workers_;
};

}  // namespace lumora
