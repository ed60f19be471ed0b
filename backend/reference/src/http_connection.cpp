/*
 * Implements the connection stream that httplib reads requests from and writes answers to, over a
 * non-blocking socket. fill() gathers arriving bytes into buffer_ until a head is complete or
 * passes the head limit. head_end() finds the blank line ending the head, with scanned_ sparing
 * rescans. While a request is answered, read() first drains buffer_ past consumed_, then polls the
 * socket until a deadline that grows with the bytes received since begin_request(), which must run
 * before each request so the clock and the timed-out flag start fresh.
 */
#include "http_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace lumora {
namespace {

// Size of each recv into a stack buffer in fill() and read(); fill() loops, so a head may take
// several chunks.
constexpr size_t kReadChunk = 64 * 1024;

// Reads larger than this skip the read-ahead buffer when it is empty.
constexpr size_t kDirectRead = 16 * 1024;

// On a failed call ip and port stay as they were; for a family other than IPv4 or IPv6, ip becomes
// empty and port is untouched.
void address_of(int fd, bool peer, std::string& ip, int& port) {
  sockaddr_storage addr{};
  socklen_t size = sizeof addr;
  const int got = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &size)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size);
  if (got != 0) return;
  char text[INET6_ADDRSTRLEN] = {};
  if (addr.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&addr);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&addr);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  ip = text;
}

// Both bytes are lowered through unsigned char so bytes above 127 never reach tolower as negative
// values.
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

}  // namespace

Connection::Connection(int fd, const ConnectionLimits& limits) : fd_(fd), limits_(limits) {
  ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
  // Small answers (status polls) would otherwise wait for delayed ACKs.
  const int on = 1;
  ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // Both addresses are read once and cached, so the getters below make no system call.
  address_of(fd_, true, remote_ip_, remote_port_);
  address_of(fd_, false, local_ip_, local_port_);
  request_started_ = SteadyClock::now();
}

Connection::~Connection() { ::close(fd_); }

// EINTR retries; EAGAIN means nothing more has arrived yet; a zero read or any other error gives
// Closed even with bytes buffered.
Connection::Fill Connection::fill() {
  char chunk[kReadChunk];
  while (!head_ready()) {
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got > 0) {
      buffer_.append(chunk, static_cast<size_t>(got));
    } else if (got == 0) {
      return Fill::Closed;
    } else if (errno != EINTR) {
      return errno == EAGAIN || errno == EWOULDBLOCK ? Fill::Waiting : Fill::Closed;
    }
  }
  return Fill::HeadReady;
}

size_t Connection::head_end() const {
  // Bytes before scanned_ hold no terminator, and max with consumed_ keeps the search inside the
  // unanswered bytes.
  const size_t from = std::max(consumed_, scanned_);
  const size_t at = buffer_.find("\r\n\r\n", from);
  if (at != std::string::npos) return at + 4;
  // The terminator may straddle the next read: rescan its last three bytes.
  scanned_ = std::max(consumed_, buffer_.size() < 3 ? size_t{0} : buffer_.size() - 3);
  return std::string::npos;
}

bool Connection::head_ready() const {
  // Only unanswered bytes count, so an over-long head is reported ready and handed on to be
  // refused.
  return head_end() != std::string::npos ||
         buffer_.size() - consumed_ > limits_.max_head_bytes;
}

void Connection::rename_header(std::string_view name, std::string_view new_name) {
  const size_t end = head_end();
  if (end == std::string::npos) return;
  std::string head = buffer_.substr(consumed_, end - consumed_);
  bool renamed = false;
  // Header lines follow the request line; each starts after a CRLF.
  for (size_t line = head.find("\r\n"); line != std::string::npos && line + 2 < head.size();
       line = head.find("\r\n", line + 2)) {
    const size_t start = line + 2;
    const std::string_view rest = std::string_view(head).substr(start);
    // The name must be followed at once by a colon, so "Range" does not match a "Range-Unit:"
    // line.
    if (starts_with_ignoring_case(rest, name) && rest.size() > name.size() &&
        rest[name.size()] == ':') {
      head.replace(start, name.size(), new_name);
      renamed = true;
    }
  }
  if (!renamed) return;
  buffer_.replace(consumed_, end - consumed_, head);
  // The head's length may have changed, so the terminator search restarts at its start.
  scanned_ = consumed_;
}

void Connection::begin_request() {
  request_started_ = SteadyClock::now();
  request_bytes_ = 0;
  receive_timed_out_ = false;
}

SteadyClock::time_point Connection::receive_deadline() const {
  const auto allowance = std::chrono::milliseconds(
      static_cast<int64_t>(1000.0 * request_bytes_ / limits_.min_body_rate));
  return request_started_ + limits_.body_grace + allowance;
}

bool Connection::wait_for(short events, SteadyClock::time_point deadline) const {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - SteadyClock::now());
    if (left.count() < 0) return false;
    pollfd p{fd_, events, 0};
    // poll takes an int of milliseconds, so the wait is capped at 2^30 ms; EINTR loops with the
    // remaining time recomputed.
    const int ready = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (ready > 0) return true;  // a hang-up or an error shows in the next recv/send
    if (ready == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool Connection::is_readable() const {
  if (has_buffered_bytes() || wait_for(POLLIN, receive_deadline())) return true;
  receive_timed_out_ = true;
  return false;
}

bool Connection::is_writable() const {
  return wait_for(POLLOUT, SteadyClock::now() + limits_.write);
}

ssize_t Connection::read(char* ptr, size_t size) {
  if (!has_buffered_bytes()) {
    // Large reads go straight into the caller's buffer, skipping a copy; small ones read a whole
    // chunk so following small reads come from buffer_.
    const bool direct = size >= kDirectRead;
    char chunk[kReadChunk];
    for (;;) {
      if (!wait_for(POLLIN, receive_deadline())) {
        receive_timed_out_ = true;
        return -1;
      }
      const ssize_t got = ::recv(fd_, direct ? ptr : chunk, direct ? size : sizeof chunk, 0);
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
      if (got <= 0) return got;
      request_bytes_ += static_cast<size_t>(got);
      if (direct) return got;
      // Reached only with buffer_ fully drained, so replacing its contents loses nothing.
      buffer_.assign(chunk, static_cast<size_t>(got));
      consumed_ = scanned_ = 0;
      break;
    }
  }
  const size_t n = std::min(size, buffer_.size() - consumed_);
  std::memcpy(ptr, buffer_.data() + consumed_, n);
  consumed_ += n;
  // Clearing a drained buffer stops it growing across requests and lets the next refill start at
  // offset zero.
  if (!has_buffered_bytes()) {
    buffer_.clear();
    consumed_ = scanned_ = 0;
  }
  return static_cast<ssize_t>(n);
}

ssize_t Connection::write(const char* ptr, size_t size) {
  for (;;) {
    if (!is_writable()) return -1;
    const ssize_t sent = ::send(fd_, ptr, size, MSG_NOSIGNAL);
    // The count returned may be less than size.
    if (sent >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return sent;
  }
}

void Connection::get_remote_ip_and_port(std::string& ip, int& port) const {
  ip = remote_ip_;
  port = remote_port_;
}

void Connection::get_local_ip_and_port(std::string& ip, int& port) const {
  ip = local_ip_;
  port = local_port_;
}

}  // namespace lumora
