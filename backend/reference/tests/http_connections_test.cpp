// Clients that are slow, idle or never finish their request: they must not
// hold up anyone else, and the service ends them when they take too long.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "http_support.h"
#include "service_process.h"

namespace lumora {
namespace {

using testing::ServiceProcess;
using testing::closed_by_peer;
using testing::connect_loopback;

constexpr auto kPace = std::chrono::milliseconds(200);

// Connections that each send `opening` and then one more byte of `rest` per
// pace, from one thread, until destroyed.
class Dribblers {
 public:
  Dribblers(int port, size_t count, const std::string& opening, std::string rest)
      : rest_(std::move(rest)) {
    for (size_t i = 0; i < count; ++i) {
      const int fd = connect_loopback(port);
      if (fd < 0) continue;
      ::send(fd, opening.data(), opening.size(), MSG_NOSIGNAL);
      fds_.push_back(fd);
    }
    thread_ = std::thread([this] { dribble(); });
  }
  ~Dribblers() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_) ::close(fd);
  }
  const std::vector<int>& sockets() const { return fds_; }
  // Waits until every connection has sent `bytes` bytes of the rest.
  void wait_for_bytes(size_t bytes) const {
    while (sent_ < bytes) std::this_thread::sleep_for(kPace);
  }

 private:
  void dribble() {
    for (size_t at = 0; !stop_; at = (at + 1) % rest_.size()) {
      for (int fd : fds_) ::send(fd, &rest_[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      ++sent_;
      std::this_thread::sleep_for(kPace);
    }
  }

  std::string rest_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

const std::string kEndlessHead = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
const std::string kHealthRequest = "GET /healthz HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
const std::string kEndlessBody =
    "POST /warm HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
    "Content-Length: 4000\r\n\r\n{\"job_id\": \"";

// Connections that had one request answered and then stay silent.
std::vector<int> idle_connections(int port, size_t count) {
  std::vector<int> fds;
  for (size_t i = 0; i < count; ++i) {
    const int fd = connect_loopback(port);
    if (fd < 0) continue;
    ::send(fd, kHealthRequest.data(), kHealthRequest.size(), MSG_NOSIGNAL);
    fds.push_back(fd);
  }
  char answer[4096];
  for (int fd : fds) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 60'000) > 0) ::recv(fd, answer, sizeof answer, 0);
  }
  return fds;
}

TEST(HttpConnections, SlowAndIdleConnectionsDoNotHoldUpANewClient) {
  ServiceProcess service;
  const std::vector<int> idle = idle_connections(service.port(), 100);
  Dribblers slow(service.port(), 100, kEndlessHead, "abcdefgh");
  ASSERT_EQ(idle.size() + slow.sockets().size(), 200u);
  slow.wait_for_bytes(3);

  // A generous limit: the point is an answer at all while the others wait.
  httplib::Client fresh("127.0.0.1", service.port());
  fresh.set_connection_timeout(20, 0);
  fresh.set_read_timeout(20, 0);
  auto res = fresh.Get("/healthz");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  for (int fd : idle) ::close(fd);
}

TEST(HttpConnections, ClientsThatTakeTooLongAreDisconnected) {
  ServiceProcess service;
  const int silent = connect_loopback(service.port());
  const std::vector<int> idle = idle_connections(service.port(), 1);
  Dribblers head(service.port(), 1, kEndlessHead, "abcdefgh");
  Dribblers body(service.port(), 1, kEndlessBody, "0123456789abcdef");
  ASSERT_GE(silent, 0);
  ASSERT_EQ(idle.size() + head.sockets().size() + body.sockets().size(), 3u);

  const struct {
    const char* what;
    int fd;
  } clients[] = {{"silent after connecting", silent},
                 {"idle after an answer", idle[0]},
                 {"request head one byte at a time", head.sockets()[0]},
                 {"body one byte at a time", body.sockets()[0]}};
  for (const auto& client : clients) {
    EXPECT_TRUE(closed_by_peer(client.fd, std::chrono::seconds(60))) << client.what;
  }
  ::close(silent);
  ::close(idle[0]);
  EXPECT_EQ(service.client().Get("/healthz")->status, 200);
}

}  // namespace
}  // namespace lumora
