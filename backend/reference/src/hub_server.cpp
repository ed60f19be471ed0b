#include "hub_server.h"

#include <sys/socket.h>

namespace lumora {
namespace {

// httplib refuses a Range header it cannot parse (416) before any handler
// runs, even on paths that have no ranges or must check access first. The
// header therefore passes httplib's parser under this name and is restored
// for the handlers, which decide about it themselves.
const char* const kDeferredRange = "X-Lumora-Deferred-Range";

void restore_range(httplib::Request& req) {
  if (!req.has_header(kDeferredRange)) return;
  const std::string range = req.get_header_value(kDeferredRange);
  req.headers.erase(kDeferredRange);
  req.headers.emplace("Range", range);
}

// Runs each accepted socket's task on the accept thread: it only hands the
// socket to the hub.
class HandToHub : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> task) override { task(); }
  void shutdown() override {}
};

// Each request is answered on one worker thread from start to end.
thread_local bool closing_after_answer = false;

}  // namespace

void close_after_answer() { closing_after_answer = true; }

HubServer::HubServer(ConnectionHub& hub) : hub_(hub) {
  new_task_queue = [] { return new HandToHub; };
  // Only for the Keep-Alive header httplib writes; the hub applies both.
  const auto& limits = hub_.limits();
  set_keep_alive_max_count(limits.max_requests_per_connection);
  set_keep_alive_timeout(std::chrono::duration_cast<std::chrono::seconds>(limits.idle).count());
}

bool HubServer::bind(const std::string& host, int port) {
  if (!bind_to_port(host, port)) return false;
  // httplib listens with a backlog of 5; a burst of new clients would then
  // wait for SYN retries.
  ::listen(svr_sock_, SOMAXCONN);
  return true;
}

bool HubServer::process_and_close_socket(socket_t sock) {
  hub_.admit(sock, *this);
  return true;
}

bool HubServer::answer(Connection& connection) {
  connection.begin_request();
  connection.rename_header("Range", kDeferredRange);
  const bool last =
      ++connection.requests_answered >= hub_.limits().max_requests_per_connection;
  bool closed = false;
  closing_after_answer = false;
  const bool ok = process_request(connection, last, closed, restore_range);
  return ok && !closed && !last && !connection.receive_timed_out() && !closing_after_answer;
}

}  // namespace lumora
