// An httplib server whose sockets live in a ConnectionHub: httplib parses,
// routes and answers each request; the hub holds the connection between
// requests and decides when a client has taken too long.
#pragma once

#include <httplib.h>

#include <string>

#include "connection_hub.h"

namespace lumora {

// Closes the connection of the request being answered on this thread once
// its answer is sent (for a request whose body was left unread).
void close_after_answer();

class HubServer : public httplib::Server, public RequestAnswerer {
 public:
  explicit HubServer(ConnectionHub& hub);

  // Binds and listens with the system's full accept backlog.
  bool bind(const std::string& host, int port);
  bool answer(Connection& connection) override;

 private:
  // Called by httplib's accept loop for each new socket.
  bool process_and_close_socket(socket_t sock) override;

  ConnectionHub& hub_;
};

}  // namespace lumora
