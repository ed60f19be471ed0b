/*
 * Tracks connections from admission to close. admit counts a socket against the per-address and
 * total limits, evicting the longest-waiting connection when a limit is full, and registers it
 * with epoll under a fresh id in waiting_. The watcher thread reads readable connections: a
 * complete head moves to ready_ and wakes a worker, a partial head re-arms the socket, and a
 * closed one is forgotten. Workers answer the buffered requests and re-arm the connection. open_
 * and open_by_address_ count each connection until it is forgotten, all under mutex_.
 */
#include "connection_hub.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace lumora {
namespace {

// Ids from next_id_ start at 1, so 0 identifies only the eventfd.
constexpr uint64_t kWakeId = 0;
constexpr int kSweepMilliseconds = 100;

}  // namespace

ConnectionHub::ConnectionHub(ConnectionLimits limits)
    : limits_(limits),
      epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event wake{};
  wake.events = EPOLLIN;
  wake.data.u64 = kWakeId;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake);
  watcher_ = std::thread([this] { watch(); });
  for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });
}

ConnectionHub::~ConnectionHub() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  // Written after stopping_ is set, so the watcher sees the flag as soon as it wakes and returns.
  [[maybe_unused]] const auto written = ::write(wake_fd_, &one, sizeof one);
  ready_signal_.notify_all();
  watcher_.join();
  for (auto& worker : workers_) worker.join();
  // Connections still waiting or ready are destroyed only after every thread has joined.
  waiting_.clear();
  ready_.clear();
  ::close(epoll_fd_);
  ::close(wake_fd_);
}

void ConnectionHub::admit(int fd, RequestAnswerer& answerer) {
  auto connection = std::make_unique<Connection>(fd, limits_);
  // Evicted connections are destroyed at the end of admit, outside the locked block.
  std::vector<std::unique_ptr<Connection>> evicted;
  {
    std::lock_guard lock(mutex_);
    // Returning here drops the new connection without ever counting it.
    if (stopping_) return;
    const std::string& address = connection->remote_ip();
    const auto from_address = open_by_address_.find(address);
    // An address at its own limit can evict only one of its own waiting connections; if all of
    // them are being answered, the new one is refused.
    if (from_address != open_by_address_.end() &&
        from_address->second >= limits_.max_per_address &&
        !evict_longest_waiting(evicted, &address)) {
      return;
    }
    if (open_ >= limits_.max_connections && !evict_longest_waiting(evicted)) return;
    ++open_;
    ++open_by_address_[address];
  }
  // A new connection starts with started false, so the idle limit applies to it.
  wait_for_head({std::move(connection), &answerer, SteadyClock::now(), false}, EPOLL_CTL_ADD);
}

// With every slot taken, the connection that has waited longest for a request
// makes room: a new client outranks a slow or idle one.
bool ConnectionHub::evict_longest_waiting(std::vector<std::unique_ptr<Connection>>& evicted,
                                          const std::string* address) {
  auto oldest = waiting_.end();
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (address && it->second.connection->remote_ip() != *address) continue;
    if (oldest == waiting_.end() || it->second.since < oldest->second.since) oldest = it;
  }
  if (oldest == waiting_.end()) return false;
  forget(*oldest->second.connection);
  evicted.push_back(std::move(oldest->second.connection));
  waiting_.erase(oldest);
  return true;
}

void ConnectionHub::forget(const Connection& connection) {
  --open_;
  const auto it = open_by_address_.find(connection.remote_ip());
  if (it != open_by_address_.end() && --it->second == 0) open_by_address_.erase(it);
}

void ConnectionHub::wait_for_head(Waiting waiting, int epoll_op) {
  const int fd = waiting.connection->fd();
  // Declared before the lock_guard, so a refused connection is destroyed after the mutex is
  // released.
  std::unique_ptr<Connection> refused;
  std::lock_guard lock(mutex_);
  const uint64_t id = next_id_++;
  epoll_event event{};
  // EPOLLONESHOT disarms the socket after one event until it is re-armed with EPOLL_CTL_MOD, so
  // only one thread handles a connection at a time.
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.u64 = id;
  // A failed registration still uncounts the connection, keeping open_ and the per-address counts
  // right.
  if (stopping_ || ::epoll_ctl(epoll_fd_, epoll_op, fd, &event) != 0) {
    forget(*waiting.connection);
    refused = std::move(waiting.connection);
    return;
  }
  waiting_.emplace(id, std::move(waiting));
}

void ConnectionHub::close(std::unique_ptr<Connection> connection) {
  {
    std::lock_guard lock(mutex_);
    forget(*connection);
  }
  connection.reset();
}

void ConnectionHub::watch() {
  epoll_event events[128];
  auto next_sweep = SteadyClock::now();
  for (;;) {
    const int count = ::epoll_wait(epoll_fd_, events, 128, kSweepMilliseconds);
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
    }
    for (int i = 0; i < count; ++i) {
      if (events[i].data.u64 != kWakeId) on_readable(events[i].data.u64);
    }
    const auto now = SteadyClock::now();
    // The epoll timeout wakes the loop at least every 100 ms, so the sweep runs even when no
    // events arrive.
    if (now >= next_sweep) {
      close_expired(now);
      next_sweep = now + std::chrono::milliseconds(kSweepMilliseconds);
    }
  }
}

void ConnectionHub::on_readable(uint64_t id) {
  Waiting waiting;
  {
    std::lock_guard lock(mutex_);
    auto it = waiting_.find(id);
    // The entry may already have been expired or evicted; a stale event is then ignored.
    if (it == waiting_.end()) return;
    waiting = std::move(it->second);
    waiting_.erase(it);
  }
  // fill runs outside the lock, so reading a socket does not block admission or other threads.
  switch (waiting.connection->fill()) {
    case Connection::Fill::HeadReady: {
      {
        std::lock_guard lock(mutex_);
        ready_.push_back({std::move(waiting.connection), waiting.answerer});
      }
      ready_signal_.notify_one();
      return;
    }
    case Connection::Fill::Waiting:
      // since is kept, so the head limit counts from when waiting began, not from the latest byte.
      waiting.started = true;
      return wait_for_head(std::move(waiting), EPOLL_CTL_MOD);
    case Connection::Fill::Closed:
      return close(std::move(waiting.connection));
  }
}

void ConnectionHub::close_expired(SteadyClock::time_point now) {
  // Declared before the lock, so expired connections are destroyed after the mutex is released.
  std::vector<std::unique_ptr<Connection>> expired;
  std::lock_guard lock(mutex_);
  for (auto it = waiting_.begin(); it != waiting_.end();) {
    // limits_.head applies once part of a request has arrived, limits_.idle before that.
    const auto limit = it->second.started ? limits_.head : limits_.idle;
    if (now - it->second.since < limit) {
      ++it;
      continue;
    }
    forget(*it->second.connection);
    expired.push_back(std::move(it->second.connection));
    it = waiting_.erase(it);
  }
}

void ConnectionHub::work() {
  for (;;) {
    Ready ready;
    {
      std::unique_lock lock(mutex_);
      // Workers leave on stopping_ even if ready_ still holds connections; the destructor clears
      // them.
      ready_signal_.wait(lock, [this] { return stopping_ || !ready_.empty(); });
      if (stopping_) return;
      ready = std::move(ready_.front());
      ready_.pop_front();
    }
    if (!answer_buffered(ready)) {
      close(std::move(ready.connection));
      continue;
    }
    // Bytes of the next request already buffered mean it has started, so the head limit applies.
    const bool started = ready.connection->has_buffered_bytes();
    wait_for_head({std::move(ready.connection), ready.answerer, SteadyClock::now(), started},
                  EPOLL_CTL_MOD);
  }
}

// Answers the buffered request and any complete one pipelined behind it.
bool ConnectionHub::answer_buffered(Ready& ready) {
  do {
    if (!ready.answerer->answer(*ready.connection)) return false;
  } while (ready.connection->head_ready());
  return true;
}

}  // namespace lumora
