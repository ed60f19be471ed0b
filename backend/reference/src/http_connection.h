// One client connection: its socket, the bytes read ahead of the request
// being answered, and the time limits for receiving a request and sending an
// answer. httplib reads requests from it and writes answers to it.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace lumora {

using SteadyClock = std::chrono::steady_clock;

struct ConnectionLimits {
  // Between requests: a connection sending no byte of a next request.
  std::chrono::milliseconds idle{5000};
  // From the end of the previous answer (or the connection) to a complete
  // request line and header block.
  std::chrono::milliseconds head{10000};
  // The body may take this long, plus one second per `min_body_rate` bytes.
  std::chrono::milliseconds body_grace{10000};
  size_t min_body_rate = 16 * 1024;
  // An answer whose reader takes no byte for this long is abandoned.
  std::chrono::milliseconds write{20000};
  // A head this long without its blank line is handed on (and refused) as it is.
  size_t max_head_bytes = 64 * 1024;
  size_t max_connections = 1000;
  // Open connections from one client address; past it the address's
  // longest-waiting connection makes room, or the new one is closed.
  size_t max_per_address = 256;
  size_t max_requests_per_connection = 1000;
  size_t workers = 64;
};

class Connection : public httplib::Stream {
 public:
  // Takes ownership of the accepted socket and makes it non-blocking.
  Connection(int fd, const ConnectionLimits& limits);
  ~Connection() override;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  enum class Fill { HeadReady, Waiting, Closed };
  // Reads what has arrived without blocking.
  Fill fill();
  // A whole request head (or more than the head limit) is buffered.
  bool head_ready() const;
  bool has_buffered_bytes() const { return consumed_ < buffer_.size(); }

  // Renames a header of the buffered request head (case-insensitive name).
  void rename_header(std::string_view name, std::string_view new_name);
  // Starts the clock for receiving the rest of the request being answered.
  void begin_request();
  // The request being answered was not received in time: what follows on
  // the connection is the rest of it, not a next request.
  bool receive_timed_out() const { return receive_timed_out_; }

  int fd() const { return fd_; }
  const std::string& remote_ip() const { return remote_ip_; }
  size_t requests_answered = 0;

  // httplib::Stream
  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override { return fd_; }

 private:
  SteadyClock::time_point receive_deadline() const;
  // Waits for `events` until `deadline`; false on a time-out or an error.
  bool wait_for(short events, SteadyClock::time_point deadline) const;
  // Just past the blank line that ends the buffered head; npos before it.
  size_t head_end() const;

  int fd_;
  const ConnectionLimits& limits_;
  std::string buffer_;
  size_t consumed_ = 0;
  mutable size_t scanned_ = 0;  // no head ends before this offset
  SteadyClock::time_point request_started_;
  size_t request_bytes_ = 0;
  mutable bool receive_timed_out_ = false;
  std::string remote_ip_, local_ip_;
  int remote_port_ = 0, local_port_ = 0;
};

}  // namespace lumora
